#pragma once
// The channel between a helper inside a browser's tab and the tray program:
// a named pipe of the current user's, which a tab at low integrity or in an
// app container may open for writing, and nobody else, nor the network.
#include <windows.h>

#include <atomic>
#include <list>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "engine/helper_channel.h"
#include "platform/ui_queue.h"

namespace zemla::win {

// The pipe's name, one per user: "\\.\pipe\Zemla Pop-Ups helper <user SID>".
std::wstring HelperPipeName();

// What the pipe admits, in the security descriptor definition language:
// SYSTEM and the user in full; app containers of the user ("ALL APPLICATION
// PACKAGES", S-1-15-2-1) to read and write; and a low mandatory label, so
// that a tab at low integrity may write to it. Empty when the user's SID
// cannot be read.
std::wstring HelperPipeSddl();

// The helper's end. A message goes now or not at all: the browser's thread
// never waits long for the tray program.
class WinHelperPipe final : public IHelperPipe {
public:
    explicit WinHelperPipe(std::wstring name = HelperPipeName()) : name_(std::move(name)) {}
    ~WinHelperPipe() override;
    WinHelperPipe(const WinHelperPipe&) = delete;
    WinHelperPipe& operator=(const WinHelperPipe&) = delete;
    bool Send(std::string_view bytes) override;
    // How long a write may wait for room in the pipe.
    static constexpr DWORD kWriteWaitMs = 100;

private:
    bool Connect();
    bool Write(std::string_view bytes);
    std::wstring name_;
    HANDLE pipe_ = INVALID_HANDLE_VALUE;
    HANDLE written_ = nullptr;  // the overlapped write's event
};

// The tray program's end: a thread that takes connections, one reader
// thread per helper (at most kMaxHelpers at once), each with an inbox of
// its own; what an inbox accepts is done by `effects` on the user-interface
// thread.
class HelperPipeServer {
public:
    HelperPipeServer(IUiQueue& ui, IHelperEffects& effects, std::wstring name = HelperPipeName(),
                     HelperRate rate = {});
    ~HelperPipeServer();
    HelperPipeServer(const HelperPipeServer&) = delete;
    HelperPipeServer& operator=(const HelperPipeServer&) = delete;
    // False when the pipe could not be made (another program holds the name).
    bool Listening() const { return listening_; }
    // What all inboxes refused so far.
    std::uint64_t Refused() const { return refused_; }

    static constexpr DWORD kMaxHelpers = 64;

private:
    void Listen();
    void Read(HANDLE pipe);
    HANDLE MakeInstance(bool first);

    IUiQueue& ui_;
    IHelperEffects& effects_;
    std::wstring name_;
    HelperRate rate_;
    std::wstring sddl_;
    HANDLE stop_ = nullptr;
    HANDLE first_ = INVALID_HANDLE_VALUE;
    bool listening_ = false;
    std::atomic<std::uint64_t> refused_{0};
    std::thread listener_;
    struct Reader {
        std::thread thread;
        std::shared_ptr<std::atomic<bool>> done;
    };
    std::mutex readersLock_;
    std::list<Reader> readers_;
};

}  // namespace zemla::win

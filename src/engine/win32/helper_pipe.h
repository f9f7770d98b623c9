#pragma once
// The channel between a helper inside a browser's tab and the tray program:
// a named pipe of the current user's, which a tab at low integrity or in an
// app container may open for writing, and nobody else, nor the network.
#include <windows.h>

#include <atomic>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "engine/helper_channel.h"
#include "engine/tray_switch.h"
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

// Whether the tray program runs: its pipe exists only while it serves it
// (the system closes its instances when it ends in any way), and a helper
// may ask for the name without reading anything from it.
class WinTrayPresence final : public ITrayPresence {
public:
    explicit WinTrayPresence(std::wstring name = HelperPipeName()) : name_(std::move(name)) {}
    bool Running() override;

private:
    std::wstring name_;
};

// The tray program's end: one thread serving every helper. Every instance
// the pipe may have (kMaxHelpers) is made at the start and kept for the
// program's life, each serving one helper at a time: with all of them held
// here, nobody else can serve the pipe's name while the program runs (the
// right to make an instance is within the right to write, which tabs need).
// Each connection has an inbox of its own; what an inbox accepts is done by
// `effects` on the user-interface thread.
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

    // One wait covers every instance and the end.
    static constexpr DWORD kMaxHelpers = MAXIMUM_WAIT_OBJECTS - 1;

private:
    struct Instance;
    void Serve();
    void Accept(Instance& instance);
    // False when the instance's operation had not finished after all.
    bool Take(Instance& instance);
    void Read(Instance& instance);
    void Drop(Instance& instance);

    std::wstring name_;
    HelperRate rate_;
    std::unique_ptr<IHelperEffects> posted_;
    HANDLE stop_ = nullptr;
    bool listening_ = false;
    std::atomic<std::uint64_t> refused_{0};
    std::vector<std::unique_ptr<Instance>> instances_;
    std::thread server_;
};

}  // namespace zemla::win

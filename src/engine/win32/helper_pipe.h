#pragma once
// The channel between a helper inside a browser's tab and the tray program:
// a named pipe of the current user's, which a tab at low integrity or in an
// app container may open for writing, and nobody else, nor the network.
#include <windows.h>

#include <atomic>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "engine/helper_channel.h"
#include "engine/tray_switch.h"
#include "platform/ui_queue.h"
#include "platform/win32/thread_waits.h"
#include "platform/win32/unique_handle.h"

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

// The tray program's end. Every instance the pipe may have (kMaxHelpers) is
// made at the start and kept for the program's life, each serving one helper
// at a time: with all of them held here, nobody else can serve the pipe's
// name while the program runs (the right to make an instance is within the
// right to write, which tabs need). Each connection has an inbox of its own;
// what an inbox accepts is done by `effects` on the user-interface thread.
//
// A thread serves the pipe only while there is something to do (under Wine
// every thread keeps about a megabyte). Every instance's operation signals
// one bell; while no thread serves, the user-interface thread watches the
// bell in its waits (and, while it runs a loop not its own, looks at it
// every kLookAwayMs) and only starts the thread when it rings: reading,
// however much a helper writes, is never done on the user-interface thread.
// After kIdleMs with nothing to do the thread hands the instances back: its
// own operations would not outlive it, so the user-interface thread starts
// them again.
class HelperPipeServer {
public:
    // Made, used and destroyed on the user-interface thread, whose loops
    // watch the bell.
    HelperPipeServer(IUiQueue& ui, IHelperEffects& effects, std::wstring name = HelperPipeName(),
                     HelperRate rate = {});
    ~HelperPipeServer();
    HelperPipeServer(const HelperPipeServer&) = delete;
    HelperPipeServer& operator=(const HelperPipeServer&) = delete;
    // False when the pipe could not be made (another program holds the name).
    bool Listening() const { return listening_; }
    // What all inboxes refused so far.
    std::uint64_t Refused() const { return refused_; }
    // Whether a thread serves the pipe now, or has just ended and the
    // user-interface thread has not taken the bell back yet.
    bool Serving() const { return listening_ && !watch_; }

    // The pipe's instances, all made at the start.
    static constexpr DWORD kMaxHelpers = MAXIMUM_WAIT_OBJECTS - 1;
    // How long the thread stays with nothing to do.
    static constexpr DWORD kIdleMs = 2000;
    // How often the user-interface thread looks at the bell while it is
    // away from its own waits.
    static constexpr UINT kLookAwayMs = 100;

private:
    struct Instance;
    // User-interface thread.
    void Ring();
    void Rest();
    // The serving thread.
    void Serve();
    bool Round();
    bool HandBack();
    // Either, never both at once.
    void Accept(Instance& instance);
    // False when the instance's operation had not finished after all.
    bool Take(Instance& instance);
    void Read(Instance& instance);
    void Drop(Instance& instance);
    void Begin(Instance& instance);
    void Resume(Instance& instance);
    static void AwaitEnd(Instance& instance);
    static void Finish(Instance& instance);

    IUiQueue& ui_;
    std::wstring name_;
    HelperRate rate_;
    std::unique_ptr<IHelperEffects> posted_;
    UniqueKernelHandle bell_;  // manual reset: set by every instance's operation
    UniqueKernelHandle stop_;
    bool listening_ = false;
    std::atomic<std::uint64_t> refused_{0};
    std::vector<std::unique_ptr<Instance>> instances_;
    DWORD uiThread_ = ::GetCurrentThreadId();
    std::optional<ThreadWait> watch_;  // user-interface thread: while no thread serves
    std::thread server_;
    // For work posted to the user-interface thread: cleared when this goes.
    std::shared_ptr<HelperPipeServer*> self_;
};

}  // namespace zemla::win

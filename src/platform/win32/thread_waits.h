#pragma once
// Kernel objects the user-interface thread waits for beside its messages, so
// that watching one costs no thread of its own (under Wine every thread keeps
// about a megabyte): the program's message loops wait for input and for these
// objects together, and run what was registered for an object once it is
// signalled. A loop that is not the program's own (a message box's, a menu's)
// does not look at them: what is signalled meanwhile waits, still signalled,
// until that loop has ended, unless the object is also to be looked at from a
// timer while the thread is away from its own waits (`lookAwayMs`).
#include <windows.h>

#include <functional>

namespace zemla::win {

// One object and what to run when it is signalled, for as long as this
// lives; made and destroyed on the thread whose loops wait for it. The
// object must be one a wait resets (an auto-reset event, a synchronization
// timer), or its handler must reset it, else the loops would spin.
class ThreadWait {
public:
    // With `lookAwayMs`, the object is also looked at every so often from a
    // timer of the thread's while it is away from its own waits: a message
    // box's or a menu's loop dispatches the timer, so what the object stands
    // for does not wait for such a loop to end. While the thread waits in
    // its own loops no timer runs.
    ThreadWait(HANDLE object, std::function<void()> signalled, UINT lookAwayMs = 0);
    ~ThreadWait();
    ThreadWait(const ThreadWait&) = delete;
    ThreadWait& operator=(const ThreadWait&) = delete;

private:
    friend void WaitForInputOrObjects(DWORD timeoutMs);
    friend struct AwayLooks;
    HANDLE object_;
    std::function<void()> signalled_;
    UINT lookAwayMs_;
};

// Waits until input arrives for the calling thread, or `timeoutMs` passes,
// or one of the thread's objects is signalled, whose handler then runs; in
// every case returns for the caller to look at its messages. A thread waits
// for at most 63 objects; more are not waited for.
void WaitForInputOrObjects(DWORD timeoutMs = INFINITE);

}  // namespace zemla::win

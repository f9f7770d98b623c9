#pragma once
// Kernel objects the user-interface thread waits for beside its messages, so
// that watching one costs no thread of its own (under Wine every thread keeps
// about a megabyte): the program's message loops wait for input and for these
// objects together, and run what was registered for an object once it is
// signalled. A loop that is not the program's own (a message box's, a menu's)
// does not look at them: what is signalled meanwhile waits, still signalled,
// until that loop has ended.
#include <windows.h>

#include <functional>

namespace zemla::win {

// One object and what to run when it is signalled, for as long as this
// lives; made and destroyed on the thread whose loops wait for it. The
// object must be one a wait resets (an auto-reset event, a synchronization
// timer), or its handler must reset it, else the loops would spin.
class ThreadWait {
public:
    ThreadWait(HANDLE object, std::function<void()> signalled);
    ~ThreadWait();
    ThreadWait(const ThreadWait&) = delete;
    ThreadWait& operator=(const ThreadWait&) = delete;

private:
    friend void WaitForInputOrObjects(DWORD timeoutMs);
    HANDLE object_;
    std::function<void()> signalled_;
};

// Waits until input arrives for the calling thread, or `timeoutMs` passes,
// or one of the thread's objects is signalled, whose handler then runs; in
// every case returns for the caller to look at its messages. A thread waits
// for at most 63 objects; more are not waited for.
void WaitForInputOrObjects(DWORD timeoutMs = INFINITE);

}  // namespace zemla::win

#include "platform/win32/thread_waits.h"

#include <algorithm>
#include <utility>
#include <vector>

namespace zemla::win {
namespace {

thread_local std::vector<ThreadWait*> tWaits;
thread_local UINT_PTR tAwayTimer = 0;  // set while the thread is away from its own waits

bool Registered(ThreadWait* wait) { return std::find(tWaits.begin(), tWaits.end(), wait) != tWaits.end(); }

void Run(const std::function<void()>& handler) {
    // A copy: the handler may end its own watch.
    const std::function<void()> signalled = handler;
    if (!signalled) return;
    try {
        signalled();
    } catch (...) {
        // Nothing may unwind through the message loop.
    }
}

}  // namespace

// The timer that stands in for the thread's own waits while it is away.
struct AwayLooks {
    static UINT Period() {
        UINT shortest = 0;
        for (const ThreadWait* wait : tWaits) {
            if (wait->lookAwayMs_ && (!shortest || wait->lookAwayMs_ < shortest)) shortest = wait->lookAwayMs_;
        }
        return shortest;
    }
    // Leaving the thread's own wait: looked at from the timer until it is back.
    static void Arm() {
        const UINT period = Period();
        if (!period) return Disarm();
        tAwayTimer = ::SetTimer(nullptr, tAwayTimer, period, &AwayLooks::Look);
    }
    static void Disarm() {
        if (tAwayTimer) ::KillTimer(nullptr, std::exchange(tAwayTimer, 0));
    }
    static void CALLBACK Look(HWND, UINT, UINT_PTR, DWORD) {
        const std::vector<ThreadWait*> looked = tWaits;
        for (ThreadWait* wait : looked) {
            if (!Registered(wait) || !wait->lookAwayMs_) continue;
            if (::WaitForSingleObject(wait->object_, 0) == WAIT_OBJECT_0) Run(wait->signalled_);
        }
        if (!Period()) Disarm();
    }
};

ThreadWait::ThreadWait(HANDLE object, std::function<void()> signalled, UINT lookAwayMs)
    : object_(object), signalled_(std::move(signalled)), lookAwayMs_(lookAwayMs) {
    tWaits.push_back(this);
    // Made outside the thread's own wait (or in a handler it runs): away.
    if (lookAwayMs_) AwayLooks::Arm();
}

ThreadWait::~ThreadWait() {
    std::erase(tWaits, this);
    if (lookAwayMs_ && tAwayTimer && !AwayLooks::Period()) AwayLooks::Disarm();
}

void WaitForInputOrObjects(DWORD timeoutMs) {
    // In the thread's own wait no timer looks; away again as soon as it
    // returns, before a handler that may run a loop of its own.
    AwayLooks::Disarm();
    HANDLE objects[MAXIMUM_WAIT_OBJECTS - 1];
    ThreadWait* owners[MAXIMUM_WAIT_OBJECTS - 1];
    DWORD count = 0;
    for (ThreadWait* wait : tWaits) {
        if (count == std::size(objects)) break;
        owners[count] = wait;
        objects[count++] = wait->object_;
    }
    const DWORD got = ::MsgWaitForMultipleObjectsEx(count, objects, timeoutMs, QS_ALLINPUT, MWMO_INPUTAVAILABLE);
    if (got == WAIT_FAILED && count > 0) {
        // An object gone bad must not leave the loop spinning: its messages
        // at least are waited for.
        (void)::MsgWaitForMultipleObjectsEx(0, nullptr, timeoutMs, QS_ALLINPUT, MWMO_INPUTAVAILABLE);
        AwayLooks::Arm();
        return;
    }
    AwayLooks::Arm();
    if (got >= WAIT_OBJECT_0 && got < WAIT_OBJECT_0 + count) {
        ThreadWait* const wait = owners[got - WAIT_OBJECT_0];
        // A message sent from elsewhere, which the wait may handle itself
        // (Wine's does), may have ended the watch meanwhile.
        if (!Registered(wait)) return;
        Run(wait->signalled_);
    }
}

}  // namespace zemla::win

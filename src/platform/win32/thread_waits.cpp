#include "platform/win32/thread_waits.h"

#include <algorithm>
#include <vector>

namespace zemla::win {
namespace {

thread_local std::vector<ThreadWait*> tWaits;

}  // namespace

ThreadWait::ThreadWait(HANDLE object, std::function<void()> signalled)
    : object_(object), signalled_(std::move(signalled)) {
    tWaits.push_back(this);
}

ThreadWait::~ThreadWait() { std::erase(tWaits, this); }

void WaitForInputOrObjects(DWORD timeoutMs) {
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
        return;
    }
    if (got >= WAIT_OBJECT_0 && got < WAIT_OBJECT_0 + count) {
        ThreadWait* const wait = owners[got - WAIT_OBJECT_0];
        // A message sent from elsewhere, which the wait may handle itself
        // (Wine's does), may have ended the watch meanwhile.
        if (std::find(tWaits.begin(), tWaits.end(), wait) == tWaits.end() || !wait->signalled_) return;
        // A copy: the handler may end its own watch.
        const std::function<void()> signalled = wait->signalled_;
        try {
            signalled();
        } catch (...) {
            // Nothing may unwind through the message loop.
        }
    }
}

}  // namespace zemla::win

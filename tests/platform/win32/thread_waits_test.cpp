// Objects the thread waits for beside its messages: one that asks to be
// looked at while the thread is away is seen inside a loop not the program's
// own, and the thread's own waits are not woken for it.
#include <gtest/gtest.h>
#include <windows.h>

#include <chrono>
#include <functional>

#include "platform/win32/thread_waits.h"
#include "platform/win32/unique_handle.h"

namespace zemla::test {
namespace {

using win::ThreadWait;
using win::UniqueKernelHandle;

// A loop that is not the program's own, as a message box's: it dispatches
// the thread's messages and waits for nothing of the program's.
void ForeignLoop(std::chrono::milliseconds length) {
    const auto end = std::chrono::steady_clock::now() + length;
    while (std::chrono::steady_clock::now() < end) {
        MSG msg;
        while (::PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
            ::TranslateMessage(&msg);
            ::DispatchMessageW(&msg);
        }
        (void)::MsgWaitForMultipleObjects(0, nullptr, FALSE, 20, QS_ALLINPUT);
    }
}

UniqueKernelHandle Event() { return UniqueKernelHandle(::CreateEventW(nullptr, FALSE, FALSE, nullptr)); }

TEST(ThreadWaitTest, AnObjectLookedAtWhileAwayIsSeenInALoopNotTheProgramsOwn) {
    const UniqueKernelHandle looked = Event();
    const UniqueKernelHandle waiting = Event();
    int lookedRan = 0;
    int waitingRan = 0;
    {
        ThreadWait away(looked.get(), [&] { ++lookedRan; }, 50);
        ThreadWait plain(waiting.get(), [&] { ++waitingRan; });
        ::SetEvent(looked.get());
        ::SetEvent(waiting.get());
        ForeignLoop(std::chrono::milliseconds(600));
        EXPECT_EQ(lookedRan, 1);
        EXPECT_EQ(waitingRan, 0) << "only the thread's own waits look at it";
        win::WaitForInputOrObjects(1000);
        EXPECT_EQ(waitingRan, 1);
    }
    // Gone: nothing looks any more.
    ::SetEvent(looked.get());
    ForeignLoop(std::chrono::milliseconds(200));
    EXPECT_EQ(lookedRan, 1);
}

TEST(ThreadWaitTest, TheThreadsOwnWaitIsNotWokenByTheLook) {
    const UniqueKernelHandle looked = Event();
    ThreadWait away(looked.get(), [] {}, 20);
    MSG msg;
    while (::PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) ::DispatchMessageW(&msg);
    // Nothing signalled and nothing sent: the wait lasts its whole time,
    // however often the look would run while away.
    const auto start = std::chrono::steady_clock::now();
    win::WaitForInputOrObjects(300);
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(250));
    while (::PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) ::DispatchMessageW(&msg);
}

}  // namespace
}  // namespace zemla::test

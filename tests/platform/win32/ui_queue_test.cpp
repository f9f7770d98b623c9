// The user-interface queue with the real message loop: work posted while a
// piece shows a message box runs inside the box's own loop, and a wake-up
// that cannot be posted does not stop the queue.
#include <gtest/gtest.h>
#include <windows.h>

#include <atomic>
#include <chrono>
#include <optional>
#include <string>
#include <thread>

#include "cross_process.h"
#include "platform/win32/ui_queue.h"
#include "platform/win32/wide.h"
#include "thread_count.h"

namespace zemla::test {
namespace {

constexpr wchar_t kBoxTitle[] = L"Zemla queue test";

// Pumps this thread's messages until `done` or the time is up.
bool PumpUntil(const std::function<bool()>& done, std::chrono::milliseconds limit) {
    const auto end = std::chrono::steady_clock::now() + limit;
    while (!done()) {
        if (std::chrono::steady_clock::now() > end) return false;
        MSG msg;
        while (::PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
            ::TranslateMessage(&msg);
            ::DispatchMessageW(&msg);
        }
        ::MsgWaitForMultipleObjects(0, nullptr, FALSE, 10, QS_ALLINPUT);
    }
    return true;
}

HWND FindBox() { return ::FindWindowW(L"#32770", kBoxTitle); }

// A thread an earlier test left behind would hide one the queue starts:
// counted in a process of its own, this test alone in it.
TEST(UiQueueTest, TheQueueKeepsNoThreadOfItsOwnWhateverBecomesOfItsWakeUps) {
    constexpr wchar_t kAlone[] = L"ZEMLA_QUEUE_TEST_ALONE";
    if (::GetEnvironmentVariableW(kAlone, nullptr, 0) == 0) {
        wchar_t self[MAX_PATH];
        ::GetModuleFileNameW(nullptr, self, MAX_PATH);
        const auto* test = ::testing::UnitTest::GetInstance()->current_test_info();
        ::SetEnvironmentVariableW(kAlone, L"1");
        ChildProcess alone(self, L"--gtest_filter=" + win::Widen(test->test_suite_name()) + L"." +
                                     win::Widen(test->name()));
        ::SetEnvironmentVariableW(kAlone, nullptr);
        ASSERT_TRUE(alone.Started());
        EXPECT_EQ(alone.Finish(60000), std::optional<DWORD>(0))
            << "alone in its process, the queue kept a thread of its own";
        return;
    }
    const int before = ThreadsOfThisProcess();
    ASSERT_GT(before, 0);
    {
        std::atomic<int> fail{1};
        win::UiQueue queue([&](HWND window, UINT message) {
            if (fail > 0) return --fail, false;
            return ::PostMessageW(window, message, 0, 0) != FALSE;
        });
        std::atomic<int> ran{0};
        queue.Post([&] { ++ran; });  // not posted: the guard runs it
        std::thread([&] { queue.Post([&] { ++ran; }); }).join();
        queue.PostAfter(std::chrono::milliseconds(20), [&] { ++ran; });
        ASSERT_TRUE(PumpUntil([&] { return ran == 3; }, std::chrono::seconds(3)));
        EXPECT_LE(ThreadsOfThisProcess(), before) << "the queue started a thread";
    }
    EXPECT_LE(ThreadsOfThisProcess(), before);
}

// Closes the box when the posted work never came.
std::atomic<bool> gTimedOut{false};
void CALLBACK CloseBoxLate(HWND, UINT, UINT_PTR timer, DWORD) {
    ::KillTimer(nullptr, timer);
    gTimedOut = true;
    if (HWND box = FindBox()) ::PostMessageW(box, WM_COMMAND, IDOK, 0);
}

TEST(UiQueueTest, WorkPostedWhileAPieceShowsAMessageBoxRunsInsideTheBoxLoop) {
    win::UiQueue queue;
    gTimedOut = false;
    std::atomic<bool> boxSeen{false}, fromWorker{false}, closed{false};
    int answer = 0;
    queue.Post([&] {
        // A worker hands its result back while the box is up, and the UI
        // thread posts another piece itself (as a tray count would).
        std::thread worker([&] {
            for (int i = 0; i < 2000 && !FindBox(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(5));
            queue.Post([&] { fromWorker = true; });
            queue.Post([&] {
                boxSeen = FindBox() != nullptr;
                if (HWND box = FindBox()) ::PostMessageW(box, WM_COMMAND, IDOK, 0);
            });
        });
        const UINT_PTR failsafe = ::SetTimer(nullptr, 0, 10000, &CloseBoxLate);
        answer = ::MessageBoxW(nullptr, L"Waiting for posted work", kBoxTitle, MB_OK);
        ::KillTimer(nullptr, failsafe);
        worker.join();
        closed = true;
    });
    ASSERT_TRUE(PumpUntil([&] { return closed.load(); }, std::chrono::seconds(20)));
    ASSERT_EQ(answer, IDOK) << "the box showed and was closed";
    EXPECT_FALSE(gTimedOut) << "the posted work waited for the box to close";
    EXPECT_TRUE(fromWorker);
    EXPECT_TRUE(boxSeen) << "ran while the box was open";
    EXPECT_FALSE(queue.Pending());
}

// A dialog box's loop drops the message it has just fetched when the box
// ends meanwhile: a wake-up posted and never received must not stop the
// queue, with or without more work posted after it.
TEST(UiQueueTest, AWakeUpThatNeverArrivesDoesNotStopTheQueue) {
    for (const bool more : {false, true}) {
        SCOPED_TRACE(more ? "more work posted after it" : "nothing posted after it");
        std::atomic<int> lost{1};
        win::UiQueue queue([&](HWND window, UINT message) {
            // Posted as far as the caller can tell, and gone.
            if (lost > 0) return --lost, true;
            return ::PostMessageW(window, message, 0, 0) != FALSE;
        });
        std::atomic<int> ran{0};
        std::thread([&] { queue.Post([&] { ++ran; }); }).join();
        if (more) queue.Post([&] { ++ran; });
        EXPECT_TRUE(PumpUntil([&] { return ran == (more ? 2 : 1); }, std::chrono::seconds(3)));
        queue.Post([&] { ++ran; });
        EXPECT_TRUE(PumpUntil([&] { return ran == (more ? 3 : 2); }, std::chrono::seconds(3))) << "the queue goes on";
    }
}

TEST(UiQueueTest, AWakeUpThatCannotBePostedDoesNotStopTheQueue) {
    struct Case {
        const char* name;
        int failures;  // how many wake-ups fail before one gets through
        bool fromWorker;
    };
    const Case cases[] = {
        {"one failure on the user-interface thread", 1, false},
        {"one failure from a worker", 1, true},
        {"a queue full for a while", 5, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::atomic<int> failuresLeft{c.failures};
        win::UiQueue queue([&](HWND window, UINT message) {
            if (failuresLeft > 0) {
                --failuresLeft;
                return false;
            }
            return ::PostMessageW(window, message, 0, 0) != FALSE;
        });
        std::atomic<int> ran{0};
        if (c.fromWorker) {
            std::thread([&] { queue.Post([&] { ++ran; }); }).join();
        } else {
            queue.Post([&] { ++ran; });
        }
        // Nothing else is posted: the first piece must still run.
        EXPECT_TRUE(PumpUntil([&] { return ran == 1; }, std::chrono::seconds(3)));
        queue.Post([&] { ++ran; });
        EXPECT_TRUE(PumpUntil([&] { return ran == 2; }, std::chrono::seconds(3))) << "the queue goes on";
    }
}

// The guard goes off with nothing left to run when a piece's own loop ran
// the work whose wake-up failed: what is posted after it must still wake the
// queue, not wait for a wake-up that is never coming.
TEST(UiQueueTest, AGuardThatFindsNothingLeftToRunLeavesTheQueueAwake) {
    std::atomic<int> posts{0};
    win::UiQueue queue([&](HWND window, UINT message) {
        return ++posts == 2 ? false : ::PostMessageW(window, message, 0, 0) != FALSE;
    });
    int ran = 0;
    queue.Post([&] {
        ++ran;
        queue.Post([&] { ++ran; });  // its wake-up fails; this piece's run takes it along
    });
    ASSERT_TRUE(PumpUntil([&] { return ran == 2; }, std::chrono::seconds(3)));
    PumpUntil([] { return false; }, std::chrono::milliseconds(150));  // the guard goes off
    queue.Post([&] { ++ran; });
    EXPECT_TRUE(PumpUntil([&] { return ran == 3; }, std::chrono::seconds(3)));
}

}  // namespace
}  // namespace zemla::test

// The tray program's end of the helpers' pipe, over the real pipe: what a
// helper hands over arrives, nobody else can serve the pipe's name while
// the program runs, and a helper that floods it or breaks its rules holds up
// no other.
#include <gtest/gtest.h>
#include <windows.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <functional>
#include <optional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "engine/win32/helper_pipe.h"
#include "platform/win32/ui_queue.h"
#include "thread_count.h"
#include "win_test_support.h"

namespace zemla::test {
namespace {

using win::HelperPipeServer;
using win::WinHelperPipe;

struct RecordedEffects final : IHelperEffects {
    std::vector<std::string> pages;
    void Blocked(const PopupRequest& request, Reason) override { pages.push_back(request.page.value_or("")); }
    void Remember(const PromptSubject&, RuleScope, bool) override { pages.push_back("<remember>"); }
};

std::string Blocked(const std::string& page) {
    HelperMessage message;
    message.page = page;
    return EncodeHelperMessage(message).value();
}

class HelperPipeTest : public ::testing::Test {
protected:
    // A name of this test's own: a program running in the prefix keeps its pipe.
    const std::wstring name_ = win::HelperPipeName() + L" test " + std::to_wstring(::GetCurrentProcessId());
    win::UiQueue ui_;
    RecordedEffects effects_;

    bool Arrived(const std::string& page, int timeoutMs = 5000) {
        return PumpUntil([&] { return std::find(effects_.pages.begin(), effects_.pages.end(), page) != effects_.pages.end(); },
                         timeoutMs);
    }
    bool Heard(const std::string& page) const {
        return std::find(effects_.pages.begin(), effects_.pages.end(), page) != effects_.pages.end();
    }
    HANDLE Connect() {
        return ::CreateFileW(name_.c_str(), FILE_WRITE_DATA | FILE_READ_ATTRIBUTES | SYNCHRONIZE, 0, nullptr,
                             OPEN_EXISTING, 0, nullptr);
    }
};

TEST_F(HelperPipeTest, WhatAHelperHandsOverArrivesOnTheUserInterfaceThread) {
    HelperPipeServer server(ui_, effects_, name_);
    ASSERT_TRUE(server.Listening());
    WinHelperPipe helper(name_);
    EXPECT_TRUE(helper.Send(Blocked("http://a.example/")));
    EXPECT_TRUE(Arrived("http://a.example/"));
    // A second program cannot take the name from the first.
    RecordedEffects other;
    HelperPipeServer second(ui_, other, name_);
    EXPECT_FALSE(second.Listening());
}

TEST_F(HelperPipeTest, NobodyElseCanServeThePipesNameWhileTheProgramRuns) {
    HelperPipeServer server(ui_, effects_, name_);
    ASSERT_TRUE(server.Listening());
    // A tab may write to the pipe, and the right to make an instance is part
    // of writing: with every instance held here, a tab's own is refused.
    for (const DWORD instances : {HelperPipeServer::kMaxHelpers, DWORD{PIPE_UNLIMITED_INSTANCES}}) {
        const HANDLE squatter = ::CreateNamedPipeW(name_.c_str(), PIPE_ACCESS_INBOUND | FILE_FLAG_OVERLAPPED,
                                                   PIPE_TYPE_MESSAGE | PIPE_READMODE_MESSAGE | PIPE_WAIT, instances,
                                                   0, 8192, 0, nullptr);
        EXPECT_EQ(squatter, INVALID_HANDLE_VALUE) << "instances " << instances;
        if (squatter != INVALID_HANDLE_VALUE) ::CloseHandle(squatter);
    }
}

TEST_F(HelperPipeTest, EveryInstanceServesOneHelperAtATimeAndIsFreedWhenItGoes) {
    HelperPipeServer server(ui_, effects_, name_);
    ASSERT_TRUE(server.Listening());
    std::vector<HANDLE> helpers;
    for (DWORD i = 0; i < HelperPipeServer::kMaxHelpers; ++i) {
        const HANDLE h = Connect();
        ASSERT_NE(h, INVALID_HANDLE_VALUE) << "helper " << i;
        helpers.push_back(h);
    }
    const HANDLE more = Connect();
    EXPECT_EQ(more, INVALID_HANDLE_VALUE);
    EXPECT_EQ(::GetLastError(), static_cast<DWORD>(ERROR_PIPE_BUSY));
    if (more != INVALID_HANDLE_VALUE) ::CloseHandle(more);
    // The last of them is heard; one goes, and the next comes in its place.
    const std::string last = Blocked("http://last.example/");
    DWORD written = 0;
    EXPECT_TRUE(::WriteFile(helpers.back(), last.data(), static_cast<DWORD>(last.size()), &written, nullptr));
    EXPECT_TRUE(Arrived("http://last.example/"));
    ::CloseHandle(helpers.front());
    helpers.erase(helpers.begin());
    HANDLE next = INVALID_HANDLE_VALUE;
    EXPECT_TRUE(PumpUntil([&] { return (next = Connect()) != INVALID_HANDLE_VALUE; }, 5000));
    const std::string late = Blocked("http://next.example/");
    EXPECT_TRUE(::WriteFile(next, late.data(), static_cast<DWORD>(late.size()), &written, nullptr));
    EXPECT_TRUE(Arrived("http://next.example/"));
    ::CloseHandle(next);
    for (const HANDLE h : helpers) ::CloseHandle(h);
}

TEST_F(HelperPipeTest, AFloodOrAnOverlongMessageHoldsUpNoOtherHelper) {
    HelperPipeServer server(ui_, effects_, name_, HelperRate{8, 4});
    ASSERT_TRUE(server.Listening());
    // One helper writes as fast as the pipe takes it, the whole time.
    std::atomic<bool> stop{false};
    std::atomic<int> sent{0};
    std::thread flood([&] {
        WinHelperPipe helper(name_);
        const std::string message = Blocked("http://flood.example/");
        while (!stop) {
            if (helper.Send(message)) ++sent;
        }
    });
    ASSERT_TRUE(PumpUntil([&] { return sent > 1000; }, 10000));
    // Another helper: an overlong message first (dropped whole), then its own.
    const HANDLE other = Connect();
    ASSERT_NE(other, INVALID_HANDLE_VALUE);
    const std::string overlong(kHelperMessageMax + 100, 'x');
    DWORD written = 0;
    ::WriteFile(other, overlong.data(), static_cast<DWORD>(overlong.size()), &written, nullptr);
    const std::string mine = Blocked("http://other.example/");
    EXPECT_TRUE(::WriteFile(other, mine.data(), static_cast<DWORD>(mine.size()), &written, nullptr));
    EXPECT_TRUE(Arrived("http://other.example/"));
    stop = true;
    flood.join();
    ::CloseHandle(other);
    Pump(200);
    // The flood was heard at its rate and the rest of what was read refused
    // (what was still in the pipe at the end was never read).
    const auto flooded = std::count(effects_.pages.begin(), effects_.pages.end(), "http://flood.example/");
    EXPECT_GE(flooded, 8);
    EXPECT_LT(flooded, 8 + 4 * 20);
    EXPECT_GT(server.Refused(), 1000u);
    EXPECT_LE(static_cast<std::uint64_t>(flooded) + server.Refused(), static_cast<std::uint64_t>(sent.load()) + 1);
}

// A loop that is not the program's own, as a message box's or a menu's: it
// dispatches the thread's messages and waits for nothing of the program's.
bool ForeignLoopUntil(const std::function<bool()>& done, int timeoutMs) {
    const ULONGLONG end = ::GetTickCount64() + static_cast<ULONGLONG>(timeoutMs);
    while (!done()) {
        if (::GetTickCount64() > end) return false;
        MSG msg;
        while (::PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
            ::TranslateMessage(&msg);
            ::DispatchMessageW(&msg);
        }
        (void)::MsgWaitForMultipleObjects(0, nullptr, FALSE, 50, QS_ALLINPUT);
    }
    return true;
}

TEST_F(HelperPipeTest, AThreadServesOnlyWhileThereIsWorkAndHelpersAreHeardWithoutIt) {
    const int before = ThreadsOfThisProcess();
    HelperPipeServer server(ui_, effects_, name_);
    ASSERT_TRUE(server.Listening());
    Pump(100);
    EXPECT_FALSE(server.Serving()) << "a thread with nothing to do";
    const auto rested = [&] {
        return PumpUntil([&] { return !server.Serving(); }, static_cast<int>(HelperPipeServer::kIdleMs) + 5000);
    };
    std::optional<WinHelperPipe> helper(std::in_place, name_);
    ASSERT_TRUE(helper->Send(Blocked("http://first.example/")));
    EXPECT_TRUE(Arrived("http://first.example/"));
    // With nothing more to do the thread ends; the helper stays connected,
    // its read started again by the user-interface thread.
    EXPECT_TRUE(rested());
    EXPECT_TRUE(PumpUntil([&] { return ThreadsOfThisProcess() <= before; }, 2000)) << ThreadsOfThisProcess();
    ASSERT_TRUE(helper->Send(Blocked("http://second.example/")));
    EXPECT_TRUE(Arrived("http://second.example/"));
    // A helper that goes while no thread serves frees its instance: with
    // every other instance taken, the next helper gets that one.
    EXPECT_TRUE(rested());
    std::vector<HANDLE> others;
    for (DWORD i = 1; i < HelperPipeServer::kMaxHelpers; ++i) others.push_back(Connect());
    EXPECT_EQ(std::count(others.begin(), others.end(), INVALID_HANDLE_VALUE), 0);
    helper.reset();
    HANDLE next = INVALID_HANDLE_VALUE;
    EXPECT_TRUE(PumpUntil([&] { return (next = Connect()) != INVALID_HANDLE_VALUE; }, 5000));
    if (next != INVALID_HANDLE_VALUE) ::CloseHandle(next);
    for (const HANDLE h : others) {
        if (h != INVALID_HANDLE_VALUE) ::CloseHandle(h);
    }
}

TEST_F(HelperPipeTest, AHelperIsHeardWhileTheThreadRunsALoopNotItsOwn) {
    HelperPipeServer server(ui_, effects_, name_);
    ASSERT_TRUE(server.Listening());
    ASSERT_FALSE(server.Serving());
    WinHelperPipe helper(name_);
    ASSERT_TRUE(helper.Send(Blocked("http://modal.example/")));
    EXPECT_TRUE(ForeignLoopUntil([&] { return Heard("http://modal.example/"); }, 5000));
}

TEST_F(HelperPipeTest, EveryHelperComingAtOnceIsHeard) {
    HelperPipeServer server(ui_, effects_, name_);
    ASSERT_TRUE(server.Listening());
    std::atomic<bool> go{false};
    std::atomic<int> sent{0};
    std::atomic<bool> leave{false};
    std::vector<std::thread> helpers;
    for (DWORD i = 0; i < HelperPipeServer::kMaxHelpers; ++i) {
        helpers.emplace_back([&, i] {
            while (!go) std::this_thread::yield();
            WinHelperPipe helper(name_);
            if (helper.Send(Blocked("http://" + std::to_string(i) + ".example/"))) ++sent;
            while (!leave) ::Sleep(5);
        });
    }
    go = true;
    const auto all = [&] {
        for (DWORD i = 0; i < HelperPipeServer::kMaxHelpers; ++i) {
            if (!Heard("http://" + std::to_string(i) + ".example/")) return false;
        }
        return true;
    };
    EXPECT_TRUE(PumpUntil([&] { return sent == static_cast<int>(HelperPipeServer::kMaxHelpers) && all(); }, 10000))
        << sent << " sent";
    // All of them going at once frees every instance.
    leave = true;
    for (auto& t : helpers) t.join();
    std::vector<HANDLE> next;
    EXPECT_TRUE(PumpUntil(
        [&] {
            const HANDLE h = Connect();
            if (h != INVALID_HANDLE_VALUE) next.push_back(h);
            return next.size() == HelperPipeServer::kMaxHelpers;
        },
        10000))
        << next.size();
    for (const HANDLE h : next) ::CloseHandle(h);
}

TEST_F(HelperPipeTest, EndsCleanlyWhileServingOrHandingBack) {
    // When the server goes: while a flood is being read, and around the
    // moment the idle thread hands the instances back (its hand-back
    // posted, or not yet).
    struct Moment {
        const char* name;
        bool flood;
        int afterMs;
    };
    const int idle = static_cast<int>(HelperPipeServer::kIdleMs);
    for (const Moment& moment : {Moment{"flood", true, 300}, Moment{"before hand-back", false, idle - 30},
                                 Moment{"at hand-back", false, idle}, Moment{"after hand-back", false, idle + 30}}) {
        SCOPED_TRACE(moment.name);
        std::atomic<bool> stop{false};
        std::optional<std::thread> flood;
        {
            HelperPipeServer server(ui_, effects_, name_);
            ASSERT_TRUE(server.Listening());
            WinHelperPipe helper(name_);
            ASSERT_TRUE(helper.Send(Blocked("http://once.example/")));
            if (moment.flood) {
                flood.emplace([&] {
                    WinHelperPipe flooding(name_);
                    const std::string message = Blocked("http://flood.example/");
                    while (!stop) (void)flooding.Send(message);
                });
            }
            Pump(moment.afterMs);
        }
        // Gone whole: the name is free for the next server at once.
        HelperPipeServer next(ui_, effects_, name_);
        EXPECT_TRUE(next.Listening());
        stop = true;
        if (flood) flood->join();
        Pump(50);
    }
}

}  // namespace
}  // namespace zemla::test

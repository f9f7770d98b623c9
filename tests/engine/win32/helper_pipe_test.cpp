// The tray program's end of the helpers' pipe, over the real pipe: what a
// helper hands over arrives, nobody else can serve the pipe's name while
// the program runs, and a helper that floods it or breaks its rules holds up
// no other.
#include <gtest/gtest.h>
#include <windows.h>

#include <algorithm>
#include <atomic>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "engine/win32/helper_pipe.h"
#include "platform/win32/ui_queue.h"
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

}  // namespace
}  // namespace zemla::test

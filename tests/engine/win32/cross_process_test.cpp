// The engine across processes: the program (here, in the test's process)
// watches scripted browsers that run in processes of their own and are
// listed by the stand-in shell window list; their requests cross process
// boundaries with the browser's own argument layout.
#include <gtest/gtest.h>
#include <windows.h>
#include <commctrl.h>

#include <chrono>
#include <string>
#include <vector>

#include "program_with_browsers.h"
#include "engine/win32/win_content_browsers.h"
#include "lists/win32/blocked_dialog.h"
#include "store/blocked_history.h"
#include "store/win32/win_registry.h"

namespace zemla::test {
namespace {

class CrossProcessTest : public ProgramWithBrowsersTest {
protected:
    static long long Micros(const std::string& answer) {
        const auto at = answer.rfind(' ');
        return at == std::string::npos ? -1 : std::stoll(answer.substr(at + 1));
    }
};

TEST_F(CrossProcessTest, RulesAndTheSwitchDecideRequestsFromAnotherProcess) {
    Setting(Setting::Log, "1");
    StartProgram();
    parts().Store().RememberRule("http://blocked.example/", BlockStatus::Block);
    parts().Store().RememberRule("http://allowed.example/", BlockStatus::Allow);
    struct Case {
        const char* url;
        bool active;
        const char* cancel;
    };
    const Case cases[] = {{"http://blocked.example/", true, "1"},
                          {"http://allowed.example/", true, "0"},
                          {"http://norule.example/", true, "1"},
                          {"http://blocked.example/", false, "0"}};
    for (const auto& c : cases) {
        ChildProcess& browser = Browser(c.url);
        if (!c.active) parts().Presenter().OnActivateButton();
        EXPECT_EQ(Cancels(browser.Ask("nw2 1")), c.cancel) << c.url << (c.active ? "" : ", deactivated");
        if (!c.active) parts().Presenter().OnActivateButton();
    }
    // Counts are written a moment after the answers, once for a burst.
    PumpUntil([&] { return parts().Store().ReadCount("http://norule.example/") == "1"; });
    EXPECT_EQ(parts().Store().ReadCount("http://blocked.example/"), "1");
    EXPECT_EQ(parts().Store().ReadCount("http://norule.example/"), "1");
    EXPECT_EQ(parts().Store().ReadCount("http://allowed.example/"), kNotFound);
}

// An administrator's policy written while the program runs decides the next
// request from another process within two seconds, over the user's own
// rule; taken away, the user's rule stands again.
TEST_F(CrossProcessTest, APolicyWrittenWhileRunningDecidesTheNextRequestWithinTwoSeconds) {
    StartProgram();
    parts().Store().RememberRule("http://intranet.example/app", BlockStatus::Allow);
    ChildProcess& browser = Browser("http://intranet.example/app");
    EXPECT_EQ(Cancels(browser.Ask("nw2 1")), "0") << "the user's rule";

    const std::wstring blocked = L"Software\\Policies\\Fendrel\\Zemla Pop-Ups\\PopupsBlockedForUrls";
    const std::wstring pattern = L"[*.]intranet.example";
    ASSERT_EQ(::RegSetKeyValueW(HKEY_LOCAL_MACHINE, blocked.c_str(), L"1", REG_SZ, pattern.c_str(),
                                static_cast<DWORD>((pattern.size() + 1) * sizeof(wchar_t))),
              ERROR_SUCCESS);
    const auto written = std::chrono::steady_clock::now();
    std::string cancels;
    while (std::chrono::steady_clock::now() - written < std::chrono::seconds(2) && cancels != "1") {
        Pump(100);
        cancels = Cancels(browser.Ask("nw2 1"));
    }
    EXPECT_EQ(cancels, "1") << "the policy blocks within two seconds, without a restart";

    ::RegDeleteTreeW(HKEY_LOCAL_MACHINE, L"Software\\Policies\\Fendrel");
    EXPECT_TRUE(PumpUntil([&] { return Cancels(browser.Ask("nw2 1")) == "0"; }, 2000)) << "the user's rule again";
}

TEST_F(CrossProcessTest, TenBrowsersAreEachAttachedOnce) {
    StartProgram();
    for (int i = 0; i < 10; ++i) Browser("http://ten.example/" + std::to_string(i));
    EXPECT_EQ(parts().Tracker()->Count(), 10);
    for (auto& browser : browsers_) {
        // Ten shell events came and went: each browser was connected,
        // probed and asked for its page once, at its own arrival.
        EXPECT_EQ(browser->Ask("stats"), "advise 1 sinks 1 forward 1 url 1");
        EXPECT_EQ(Cancels(browser->Ask("nw2 1")), "1");
    }
}

TEST_F(CrossProcessTest, ARevokedAndClosedBrowserIsLetGoAndTheOthersStay) {
    StartProgram();
    ChildProcess& kept = Browser("http://kept.example/");
    auto leaving = harness_->Browser("http://leaving.example/");
    ASSERT_EQ(leaving->Ask("sinks 10000"), "sinks 1");
    EXPECT_EQ(leaving->Ask("revoke"), "revoked");
    ASSERT_TRUE(PumpUntil([&] { return parts().Tracker()->Count() == 1; }, 10000));
    EXPECT_EQ(leaving->Ask("stats"), "advise 1 sinks 0 forward 1 url 1") << "disconnected";
    EXPECT_EQ(leaving->Ask("quit"), "bye");
    EXPECT_EQ(kept.Ask("stats"), "advise 1 sinks 1 forward 1 url 1");
    EXPECT_EQ(Cancels(kept.Ask("nw2 1")), "1");
}

TEST_F(CrossProcessTest, ADeadEntryInTheListDoesNotHideANewBrowser) {
    StartProgram();
    auto dying = harness_->Browser("http://dying.example/");
    ASSERT_EQ(dying->Ask("sinks 10000"), "sinks 1");
    dying->Kill();  // gone without revoking: its entry stays in the list
    ChildProcess& fresh = Browser("http://fresh.example/");
    EXPECT_EQ(Cancels(fresh.Ask("nw2 1")), "1");
    EXPECT_EQ(parts().Tracker()->Count(), 1);
}

TEST_F(CrossProcessTest, ABurstOf200IsBlockedAndCounted200Times) {
    Setting(Setting::Log, "1");
    StartProgram();
    ChildProcess& browser = Browser("http://burst.example/");
    EXPECT_EQ(Cancels(browser.Ask("nw2 200", 60000)), std::string(200, '1'));
    EXPECT_TRUE(PumpUntil([&] { return parts().Store().ReadCount("http://burst.example/") == "200"; }));
}

TEST_F(CrossProcessTest, ARequestRaisedAsBothEventsIsDecidedAndCountedOnceInEitherOrder) {
    Setting(Setting::Log, "1");
    Setting(Setting::Sound, "1");
    StartProgram();
    ChildProcess& browser = Browser("http://pair.example/");
    EXPECT_EQ(Cancels(browser.Ask("pair 32 1")), "11");
    EXPECT_EQ(browser.Ask("stats"), "advise 1 sinks 1 forward 1 url 1")
        << "asked for its page at the attach only, not for either event";
    EXPECT_TRUE(PumpUntil([&] { return parts().Store().ReadCount("http://pair.example/") == "1"; }));
    EXPECT_EQ(Cancels(browser.Ask("pair 23 1")), "11");
    EXPECT_TRUE(PumpUntil([&] { return parts().Store().ReadCount("http://pair.example/") == "2"; }));
    Pump(500);
    EXPECT_EQ(parts().Store().ReadCount("http://pair.example/"), "2") << "one count per request";
    EXPECT_EQ(sound_.played.size(), 1u) << "two requests within two seconds: one sound";
}

TEST_F(CrossProcessTest, ABurstOfFiftyGivesOneSoundAndFiftyCounts) {
    Setting(Setting::Log, "1");
    Setting(Setting::Sound, "1");
    StartProgram();
    ChildProcess& browser = Browser("http://noisy.example/");
    EXPECT_EQ(Cancels(browser.Ask("nw3 50")), std::string(50, '1'));
    EXPECT_TRUE(PumpUntil([&] { return parts().Store().ReadCount("http://noisy.example/") == "50"; }));
    EXPECT_EQ(sound_.played.size(), 1u);
}

TEST_F(CrossProcessTest, AWindowOpenedByAClickGoesThroughWhenTheOptionIsOn) {
    Setting(Setting::Log, "1");
    Setting(Setting::AllowClicks, "1");
    StartProgram();
    ChildProcess& browser = Browser("http://login.example/");
    EXPECT_EQ(Cancels(browser.Ask("pair 32 1 6")), "00") << "NWMF_USERINITED | NWMF_FIRST";
    EXPECT_EQ(Cancels(browser.Ask("pair 32 1 2")), "11") << "a click's later window is not the user's";
    EXPECT_EQ(Cancels(browser.Ask("pair 23 1 6")), "11") << "known first from NewWindow2: decided as ever";
}

TEST_F(CrossProcessTest, OpenOnceLetsThroughOnlyTheRequestItsOwnNavigate2Raises) {
    StartProgram();
    ChildProcess& browser = Browser("http://once.example/");
    EXPECT_EQ(Cancels(browser.Ask("pair 23 1")), "11");
    win::WinRegistry registry;
    ASSERT_TRUE(PumpUntil([&] { return BlockedHistory{registry}.Load().size() == 1; }));
    const BlockedEntry row = BlockedHistory{registry}.Load().front();
    EXPECT_EQ(row.page, "http://once.example/");
    EXPECT_EQ(row.destination, "http://popup.example/0") << "completed by the NewWindow3 that came second";

    parts().Presenter().OnMenuCommand(MenuItem::Blocked);
    Pump();
    const HWND dialog = parts().FindDialog(Dialog::Blocked);
    ASSERT_NE(dialog, nullptr);
    auto openOnce = [&] {
        SelectRow(::GetDlgItem(dialog, win::BlockedId::List), 0);
        ::SendDlgItemMessageW(dialog, win::BlockedId::OpenOnce, BM_CLICK, 0, 0);
    };
    // The page's own pop-up comes first inside the call, NewWindow2 first:
    // it does not take the allowance, the asked-for window does.
    EXPECT_EQ(browser.Ask("opens 23 script"), "ok");
    openOnce();
    EXPECT_EQ(browser.Ask("navigated"), "navigated http://popup.example/0 1 cancels 0100")
        << "navOpenInNewWindow; the page's pop-up stopped by its NewWindow3";
    EXPECT_EQ(Cancels(browser.Ask("pair 23 1")), "11") << "nothing left open after the call";

    // A Navigate2 that raised nothing leaves nothing open either.
    EXPECT_EQ(browser.Ask("opens none"), "ok");
    openOnce();
    EXPECT_EQ(browser.Ask("navigated"), "navigated http://popup.example/0 1 cancels ");
    EXPECT_EQ(Cancels(browser.Ask("pair 23 1")), "11");
    EXPECT_EQ(Cancels(browser.Ask("pair 32 1")), "11");
}

// The page a request is decided for is the one the browser's own events
// announced: rules for the old page, the new page and a frame tell which.
TEST_F(CrossProcessTest, TheRequestIsDecidedForThePageShownWithNoCallIntoTheBrowser) {
    StartProgram();
    parts().Store().RememberRule("http://old.example/", BlockStatus::Block);
    parts().Store().RememberRule("http://new.example/", BlockStatus::Allow);
    parts().Store().RememberRule("http://frame.example/", BlockStatus::Allow);
    ChildProcess& browser = Browser("http://old.example/");
    EXPECT_EQ(browser.Ask("stats"), "advise 1 sinks 1 forward 1 url 1") << "attached mid-page: asked once";
    EXPECT_EQ(Cancels(browser.Ask("nw2 1")), "1") << "it knows its page";
    EXPECT_EQ(browser.Ask("go frame http://frame.example/"), "went cancel 0");
    EXPECT_EQ(Cancels(browser.Ask("pair 23 1")), "11") << "a frame's navigation leaves the page";
    EXPECT_EQ(browser.Ask("begin top http://new.example/"), "begun cancel 0");
    EXPECT_EQ(Cancels(browser.Ask("pair 32 1")), "11") << "while the next page loads: the page still shown";
    EXPECT_EQ(browser.Ask("complete top http://new.example/"), "completed");
    EXPECT_EQ(Cancels(browser.Ask("nw2 1")), "0") << "the new page's rule";
    EXPECT_EQ(browser.Ask("go top http://old.example/"), "went cancel 0");
    EXPECT_EQ(Cancels(browser.Ask("pair 23 1")), "11");
    EXPECT_EQ(browser.Ask("stats"), "advise 1 sinks 1 forward 1 url 1") << "no request asked the browser anything";
}

// The engine inside another program: not in the shell's list, reached
// through its content window.
TEST_F(CrossProcessTest, ABrowserInsideAnotherProgramIsFoundThroughItsContentWindowAndLetGo) {
    auto hosted = harness_->Browser("http://hosted.example/", false);
    EXPECT_EQ(hosted->Ask("content"), "content made") << "before the program starts";
    StartProgram();
    parts().Store().RememberRule("http://hosted.example/", BlockStatus::Block);
    EXPECT_EQ(hosted->Ask("sinks 10000"), "sinks 1") << "found at the start";
    EXPECT_EQ(Cancels(hosted->Ask("nw2 1")), "1");

    EXPECT_EQ(hosted->Ask("uncontent"), "content gone");
    ASSERT_TRUE(PumpUntil([&] { return parts().Tracker()->Count() == 0; }, 10000)) << "let go when it goes";
    // The worker disconnects a moment after the tracker lets go.
    EXPECT_TRUE(PumpUntil([&] { return hosted->Ask("stats").substr(0, 16) == "advise 1 sinks 0"; }, 3000))
        << hosted->Ask("stats");

    // One that appears while the program runs, and is in the shell's list
    // too: tracked once.
    ChildProcess& both = Browser("http://both.example/");
    EXPECT_EQ(both.Ask("content"), "content made");
    Pump(3000);  // a look for content windows or two
    EXPECT_EQ(parts().Tracker()->Count(), 1);
    EXPECT_EQ(both.Ask("stats").substr(0, 16), "advise 1 sinks 1");

    // The first one's content window comes back while the program runs.
    EXPECT_EQ(hosted->Ask("content"), "content made");
    EXPECT_TRUE(PumpUntil([&] { return parts().Tracker()->Count() == 2; }, 10000)) << "found when it appears";
    EXPECT_EQ(Cancels(hosted->Ask("nw2 1")), "1");
    EXPECT_EQ(hosted->Ask("quit"), "bye");
}

TEST_F(CrossProcessTest, AContentWindowThatNeverAnswersHoldsNothingUp) {
    auto hung = harness_->Browser("http://hung.example/", false);
    EXPECT_EQ(hung->Ask("content hang"), "content hanging");
    StartProgram();
    win::WinContentBrowsers content;
    const auto start = std::chrono::steady_clock::now();
    EXPECT_TRUE(content.Browsers().empty());
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(2500));
    // Nor a thread: the window is asked without waiting for its answer.
    Pump(500);
    EXPECT_TRUE(content.Browsers().empty());
    EXPECT_EQ(win::WinContentBrowsers::RunningWorkers(), 0);
    // The program goes on deciding meanwhile.
    ChildProcess& other = Browser("http://other.example/");
    parts().Store().RememberRule("http://other.example/", BlockStatus::Block);
    EXPECT_EQ(Cancels(other.Ask("nw2 1")), "1");
    hung->Kill();
}

TEST_F(CrossProcessTest, NoRequestGetsThroughWhileAnotherBrowserArrives) {
    StartProgram();
    ChildProcess& busy = Browser("http://busy.example/");
    busy.Send("nw2 200");
    // Meanwhile another browser registers, and the program attaches it.
    Browser("http://arriving.example/");
    const auto answer = busy.Line(60000);
    ASSERT_TRUE(answer);
    EXPECT_EQ(Cancels(*answer), std::string(200, '1')) << "none allowed for want of a sink";
    EXPECT_EQ(busy.Ask("stats"), "advise 1 sinks 1 forward 1 url 1") << "asked at the attach only";
}

TEST_F(CrossProcessTest, APromptAnsweredByAClickSentFromOutsideReturnsAtOnce) {
    Setting(Setting::Action, "1");
    StartProgram();
    ChildProcess& browser = Browser("http://asking.example/");
    browser.Send("click 500 ZemlaPrompt 202");  // Block, sent from another process
    browser.Send("nw2 1");
    std::string clicked, answer;
    for (int i = 0; i < 2; ++i) {
        const std::string line = browser.Line(30000).value_or("");
        (line.rfind("cancels", 0) == 0 ? answer : clicked) = line;
    }
    EXPECT_EQ(clicked, "clicked 1");
    EXPECT_EQ(Cancels(answer), "1");
    EXPECT_LT(Micros(answer), 2'000'000) << "the call ends with the click, not at the next posted message";
}

}  // namespace
}  // namespace zemla::test

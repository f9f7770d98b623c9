// Browsers inside other programs, watched while one of those programs stops
// answering: the program, here in the test's process, must go on watching
// every other browser meanwhile. The hung program is a scripted browser whose
// content window hands out its document and then serves nothing for a while:
// at once, or once the program has its browser and asks for its events.
#include <gtest/gtest.h>
#include <windows.h>

#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "program_with_browsers.h"
#include "engine/win32/win_content_browsers.h"
#include "lists/win32/blocked_dialog.h"
#include "store/win32/win_registry.h"
#include "shell/win32/main_window.h"

namespace zemla::test {
namespace {

class ContentWatchTest : public ProgramWithBrowsersTest {
protected:
    // Some browsers here stop answering: they are ended, not asked to quit.
    void EndBrowsers() override {
        for (auto& b : browsers_) b->Kill();
    }
    void Block(const char* page) { parts().Store().RememberRule(page, BlockStatus::Block); }

    win::WinRegistry registry_;
};

// The hosted program's stall: where it stops answering.
class HungProgramTest : public ContentWatchTest, public ::testing::WithParamInterface<const char*> {};

TEST_P(HungProgramTest, AProgramThatStopsAnsweringHoldsUpTheWatchOfNoOtherBrowser) {
    StartProgram();
    ChildProcess& other = Process("http://other.example/", true);
    ASSERT_EQ(other.Ask("sinks 10000"), "sinks 1");
    Block("http://other.example/");
    Block("http://late.example/");
    Block("http://hosted.example/");

    // The hosted program answers the document message (and, for "advise",
    // the calls up to the one for its events), then nothing for 8 s.
    ChildProcess& hosted = Process("http://hosted.example/", false);
    ASSERT_EQ(hosted.Ask(GetParam()), "stall armed");
    ASSERT_EQ(hosted.Ask("content"), "content made");
    ASSERT_EQ(hosted.Line(15000).value_or("<none>"), "stalled") << "the program asked for its document";

    Pump(2000);
    // An Internet Explorer window opened 2 s into the hang is watched, and
    // its pop-up blocked, while the hosted program still does not answer.
    ChildProcess& late = Process("http://late.example/", true);
    EXPECT_EQ(late.Ask("sinks 3000"), "sinks 1");
    EXPECT_EQ(Cancels(late.Ask("nw2 1")), "1");
    // The browser that was there before is decided too, and the window answers.
    EXPECT_EQ(Cancels(other.Ask("nw2 1")), "1");
    DWORD_PTR answer = 0;
    EXPECT_NE(::SendMessageTimeoutW(parts().Main().hwnd(), WM_NULL, 0, 0, SMTO_ABORTIFHUNG, 1000, &answer), 0);
    const std::optional<std::string> early = hosted.Line(0);
    EXPECT_FALSE(early) << "all of that while the hosted program still hung, not after";

    // Once it answers again, its browser is watched as well.
    ASSERT_EQ(early ? *early : hosted.Line(10000).value_or("<none>"), "resumed");
    EXPECT_TRUE(PumpUntil([&] { return parts().Tracker()->Count() == 3; }, 15000));
    EXPECT_EQ(hosted.Ask("sinks 1000"), "sinks 1");
    EXPECT_EQ(Cancels(hosted.Ask("nw2 1")), "1");
}

INSTANTIATE_TEST_SUITE_P(HangingAtTheDocumentOrAtTheEvents, HungProgramTest,
                         ::testing::Values("stall 8000", "stall 8000 advise"));

// Two programs host a browser each: one with a version resource, one
// without. Each block is recorded with its own program, and allowing one
// program from the Blocked Pop-Ups window lets that program's next request
// through and the other's not.
TEST_F(ContentWatchTest, ABrowserInAnotherProgramIsRecordedWithItAndOnlyThatProgramIsAllowed) {
    StartProgram();
    ChildProcess& report = Process("http://report.example/", false, L"scripted_host.exe");
    ChildProcess& plain = Process("http://plain.example/", false);
    ASSERT_EQ(report.Ask("content"), "content made");
    ASSERT_EQ(plain.Ask("content"), "content made");
    ASSERT_TRUE(PumpUntil([&] { return parts().Tracker()->Count() == 2; }, 15000));
    ASSERT_EQ(report.Ask("sinks 5000"), "sinks 1");
    ASSERT_EQ(plain.Ask("sinks 5000"), "sinks 1");
    EXPECT_EQ(Cancels(report.Ask("nw2 1")), "1");
    EXPECT_EQ(Cancels(plain.Ask("nw2 1")), "1");

    // The records, through the window the user sees them in.
    ::SendDlgItemMessageW(parts().Main().hwnd(), win::MainId::Blocked, BM_CLICK, 0, 0);
    Pump(200);
    const HWND dialog = parts().FindDialog(Dialog::Blocked);
    ASSERT_NE(dialog, nullptr);
    const HWND list = ::GetDlgItem(dialog, win::BlockedId::List);
    ASSERT_EQ(Rows(list), 2);
    int reportRow = -1;
    for (int row = 0; row < 2; ++row) {
        const std::wstring program = RowText(list, row, 3);
        if (RowText(list, row, 1) == L"http://report.example/") {
            reportRow = row;
            EXPECT_EQ(program, L"Scripted Report Host") << "the description of its version resource";
        } else {
            EXPECT_EQ(program, L"scripted_browser.exe") << "no version resource: the file's name";
        }
    }
    ASSERT_NE(reportRow, -1);
    for (const BlockedEntry& entry : BlockedHistory(registry_).Load()) {
        const std::string file = entry.page == "http://report.example/" ? "\\scripted_host.exe"
                                                                        : "\\scripted_browser.exe";
        EXPECT_TRUE(entry.program.ends_with(file)) << entry.program;
    }

    SelectRow(list, reportRow);
    const HWND allow = ::GetDlgItem(dialog, win::BlockedId::AllowProgram);
    ASSERT_TRUE(::IsWindowEnabled(allow));
    ::SendMessageW(allow, BM_CLICK, 0, 0);
    Pump();
    EXPECT_EQ(Cancels(report.Ask("nw2 1")), "0") << "its program is allowed";
    EXPECT_EQ(Cancels(plain.Ask("nw2 1")), "1") << "no other program is";
}

// The program answers the call for the events' connection only after the
// program's wait for it has ended: the connection is kept, and the page's
// block holds from the moment it is made.
TEST_F(ContentWatchTest, AConnectionMadeAfterItsWaitIsKept) {
    StartProgram();
    Block("http://slow.example/");
    ChildProcess& hosted = Process("http://slow.example/", false);
    ASSERT_EQ(hosted.Ask("stall 2500 advise"), "stall armed");
    ASSERT_EQ(hosted.Ask("content"), "content made");
    ASSERT_EQ(hosted.Line(15000).value_or("<none>"), "stalled");
    ASSERT_EQ(hosted.Line(10000).value_or("<none>"), "resumed");
    EXPECT_EQ(hosted.Ask("sinks 1000"), "sinks 1");
    Pump(300);
    EXPECT_EQ(Cancels(hosted.Ask("nw2 3")), "111") << "its requests meet the sink at once";
    EXPECT_EQ(hosted.Ask("stats").substr(0, 16), "advise 1 sinks 1") << "one connection, kept";
}

// A hosted browser with forward history whose GoForward answers after the
// wait: the step it takes would not be cancelled, so it is never asked.
TEST_F(ContentWatchTest, AHostedBrowserIsNotSteppedForward) {
    StartProgram();
    ChildProcess& hosted = Process("http://stay.example/", false);
    ASSERT_EQ(hosted.Ask("forward 1500"), "ok");
    ASSERT_EQ(hosted.Ask("content"), "content made");
    ASSERT_EQ(hosted.Ask("sinks 15000"), "sinks 1");
    const std::optional<std::string> stepped = hosted.Line(3000);
    EXPECT_FALSE(stepped) << *stepped;
    EXPECT_EQ(hosted.Ask("stats").substr(0, 26), "advise 1 sinks 1 forward 0");
}

// Open once through a hosted browser whose Navigate2 raises the request
// and returns only after the program's wait: the window opens once, in that
// browser, and not again in the default browser.
TEST_F(ContentWatchTest, OpenOnceThroughAProgramThatAnswersLateOpensTheWindowOnce) {
    StartProgram();
    ChildProcess& hosted = Process("http://late.example/", false);
    ASSERT_EQ(hosted.Ask("content"), "content made");
    ASSERT_TRUE(PumpUntil([&] { return parts().Tracker()->Count() == 1; }, 15000));
    ASSERT_EQ(hosted.Ask("sinks 5000"), "sinks 1");
    EXPECT_EQ(Cancels(hosted.Ask("pair 23 1")), "11");
    ASSERT_TRUE(PumpUntil([&] { return BlockedHistory{registry_}.Load().size() == 1; }));

    parts().Presenter().OnMenuCommand(MenuItem::Blocked);
    Pump();
    const HWND dialog = parts().FindDialog(Dialog::Blocked);
    ASSERT_NE(dialog, nullptr);
    ASSERT_EQ(hosted.Ask("late 1500"), "ok");
    SelectRow(::GetDlgItem(dialog, win::BlockedId::List), 0);
    ::SendDlgItemMessageW(dialog, win::BlockedId::OpenOnce, BM_CLICK, 0, 0);
    EXPECT_EQ(hosted.Ask("navigated"), "navigated http://popup.example/0 1 cancels 00")
        << "let through in the hosted browser";
    Pump(200);
    EXPECT_TRUE(opener_.opened.empty()) << "and not opened again in the default browser";
}

// Internet Explorer's own tabs are watched through the shell's window list:
// their content windows are never reached a second time, and cost no worker.
TEST_F(ContentWatchTest, InternetExplorersOwnTabsAreLeftToTheShellsList) {
    StartProgram();
    ChildProcess& tab = Process("http://tab.example/", true);
    ASSERT_EQ(tab.Ask("sinks 10000"), "sinks 1");
    ASSERT_EQ(tab.Ask("content tab"), "content made");
    // A hosted browser reached after it: the scans have seen the tab.
    ChildProcess& hosted = Process("http://hosted.example/", false);
    ASSERT_EQ(hosted.Ask("content"), "content made");
    ASSERT_TRUE(PumpUntil([&] { return parts().Tracker()->Count() == 2; }, 15000));
    Pump(1500);
    EXPECT_EQ(tab.Ask("asked"), "asked 0");
}

// A worker with nothing to do ends, and is made again when its browser is
// called; a window that goes leaves no worker behind.
TEST_F(ContentWatchTest, IdleWorkersEnd) {
    StartProgram();
    Block("http://idle.example/");
    ChildProcess& hosted = Process("http://idle.example/", false);
    ASSERT_EQ(hosted.Ask("content"), "content made");
    ASSERT_TRUE(PumpUntil([&] { return parts().Tracker()->Count() == 1; }, 15000));
    ASSERT_EQ(hosted.Ask("sinks 5000"), "sinks 1");
    EXPECT_TRUE(PumpUntil([] { return win::WinContentBrowsers::RunningWorkers() == 0; }, 20000))
        << "idle: no thread";
    EXPECT_EQ(Cancels(hosted.Ask("nw2 1")), "1") << "still watched, its page read through a worker made again";
    ASSERT_EQ(hosted.Ask("content close"), "content closed");
    EXPECT_TRUE(PumpUntil([&] { return parts().Tracker()->Count() == 0; }, 15000));
    EXPECT_TRUE(PumpUntil([] { return win::WinContentBrowsers::RunningWorkers() == 0; }, 20000))
        << "gone: no thread";
}

// A program busy when its content window is first asked is asked once, and
// its browser is watched as soon as it answers, not at a later try.
TEST_F(ContentWatchTest, AProgramBusyWhenAskedIsAskedOnceAndWatchedWhenItAnswers) {
    ChildProcess& hosted = Process("http://busy.example/", false);
    ASSERT_EQ(hosted.Ask("content"), "content made");
    ASSERT_EQ(hosted.Ask("hang 4000"), "hung");
    StartProgram();
    Block("http://busy.example/");
    Pump(1000);  // the program's first look, while it is busy
    ASSERT_EQ(hosted.Line(15000).value_or("<none>"), "resumed");
    // Well before the next try of a window that answered with nothing.
    EXPECT_TRUE(PumpUntil([&] { return parts().Tracker()->Count() == 1; }, 5000));
    EXPECT_EQ(hosted.Ask("asked"), "asked 1");
    EXPECT_EQ(Cancels(hosted.Ask("nw2 1")), "1");
}

TEST_F(ContentWatchTest, TheProgramEndsWhileAHostedProgramDoesNotAnswer) {
    StartProgram();
    ChildProcess& hosted = Process("http://hosted.example/", false);
    ASSERT_EQ(hosted.Ask("stall 30000 advise"), "stall armed");
    ASSERT_EQ(hosted.Ask("content"), "content made");
    ASSERT_EQ(hosted.Line(15000).value_or("<none>"), "stalled");
    Pump(1500);  // the wait for its events ends meanwhile
    const auto start = std::chrono::steady_clock::now();
    app_.reset();
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(3));
}

}  // namespace
}  // namespace zemla::test

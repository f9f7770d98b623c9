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

#include "app_fixture.h"
#include "cross_process.h"

namespace zemla::test {
namespace {

class ContentWatchTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { harness_ = new ShellHarness; }
    static void TearDownTestSuite() {
        delete harness_;
        harness_ = nullptr;
    }
    void SetUp() override {
        ASSERT_TRUE(harness_->Ready()) << "the stand-in shell window list did not start";
        CleanProgramRegistry();
    }
    void TearDown() override {
        for (auto& b : browsers_) b->Kill();
        browsers_.clear();
        app_.reset();
        Pump();
        CleanProgramRegistry();
    }
    void StartProgram() {
        win::AppOptions options;
        options.messages = &messages_;
        options.sound = &sound_;
        app_ = std::make_unique<win::App>(options);
        ASSERT_TRUE(app_->Start());
        Pump();
    }
    win::AppProbe parts() { return win::AppProbe{*app_}; }
    ChildProcess& Process(const std::string& url, bool registered) {
        browsers_.push_back(harness_->Browser(url, registered));
        return *browsers_.back();
    }
    void Block(const char* page) { parts().Store().RememberRule(page, BlockStatus::Block); }
    // "cancels 0101 us 1234" -> "0101"
    static std::string Cancels(const std::string& answer) {
        const auto first = answer.find(' ');
        const auto second = answer.find(' ', first + 1);
        if (answer.rfind("cancels ", 0) != 0 || second == std::string::npos) return "<" + answer + ">";
        return answer.substr(first + 1, second - first - 1);
    }

    static ShellHarness* harness_;
    ScriptedMessages messages_;
    FakeSound sound_;
    std::unique_ptr<win::App> app_;
    std::vector<std::unique_ptr<ChildProcess>> browsers_;
};

ShellHarness* ContentWatchTest::harness_ = nullptr;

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

// The start: the main window comes up before the browsers are looked for,
// and what start-up puts off is neither lost nor run for a program that has
// already ended.
#include <gtest/gtest.h>
#include <windows.h>

#include <vector>

#include "app_fixture.h"

namespace zemla::test {
namespace {

// Notes, each time the shell's list is made, whether the program's main
// window was then on screen with nothing left to paint.
class WatchingShell : public FakeShell {
public:
    std::vector<bool> windowUp;
    std::unique_ptr<IShellWindowList> CreateShellWindows(IShellWindowsEvents& sink) override {
        const HWND main = ::FindWindowW(L"ZemlaMain", nullptr);
        windowUp.push_back(main && ::IsWindowVisible(main) && !::GetUpdateRect(main, nullptr, FALSE));
        return FakeShell::CreateShellWindows(sink);
    }
};

class StartupTest : public AppTest {
protected:
    win::AppOptions Options() {
        win::AppOptions options;
        options.messages = &messages_;
        options.shell = &watching_;
        return options;
    }
    WatchingShell watching_;
};

TEST_F(StartupTest, TheMainWindowIsUpBeforeTheBrowsersAreLookedFor) {
    StartApp(Options());
    ASSERT_NE(parts().Tracker(), nullptr) << "the tracker starts with the message loop";
    EXPECT_EQ(watching_.windowUp, std::vector<bool>{true});
}

TEST_F(StartupTest, ABrowserOpenBeforeTheStartIsWatchedFromTheFirstMessage) {
    browser_ = std::make_shared<FakeBrowser>();
    browserWindow_.reset(::CreateWindowExW(0, L"STATIC", L"browser", WS_POPUP, 0, 0, 1, 1, nullptr, nullptr,
                                           nullptr, nullptr));
    browser_->hwnd = static_cast<std::int32_t>(reinterpret_cast<LONG_PTR>(browserWindow_.get()));
    browser_->url = "http://ads.example/page";
    watching_.windows.push_back(browser_);
    app_ = std::make_unique<win::App>(Options());
    ASSERT_TRUE(app_->Start());
    // One message later, not a timer's wait later.
    MSG msg;
    while (!parts().Tracker() && ::PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) ::DispatchMessageW(&msg);
    ASSERT_NE(parts().Tracker(), nullptr);
    ASSERT_NE(parts().Tracker()->IE(WindowKey(*browser_->hwnd)), nullptr);
    EXPECT_TRUE(RequestNewWindow()) << "no rule and asking off: blocked";
}

TEST_F(StartupTest, AStartEndedBeforeItsLoopLeavesTheNextStartWhole) {
    {
        win::App ended(Options());
        ASSERT_TRUE(ended.Start());
    }  // ends before its message loop has run
    EXPECT_TRUE(watching_.windowUp.empty()) << "the put-off work of an ended program never runs";
    Pump();
    EXPECT_TRUE(watching_.windowUp.empty());

    // Started again over the data the first one wrote.
    AddBrowser("http://ads.example/page");
    shell_.windows.clear();
    watching_.windows.push_back(browser_);
    StartApp(Options());
    ASSERT_NE(parts().Tracker(), nullptr);
    ASSERT_NE(parts().Tracker()->IE(WindowKey(*browser_->hwnd)), nullptr);
    EXPECT_TRUE(RequestNewWindow());
    EXPECT_EQ(watching_.created, 1);
}

}  // namespace
}  // namespace zemla::test

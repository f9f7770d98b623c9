// The tray icon's flash, the tray menu and the prompt, in the real program.
#include <gtest/gtest.h>
#include <windows.h>
#include <exdispid.h>

#include <chrono>
#include <thread>

#include "app_fixture.h"

namespace zemla::test {
namespace {

using win::App;

class TrayAndPromptTest : public AppTest {
protected:
    void SetUp() override {
        AppTest::SetUp();
        AddBrowser("http://ads.example/page");
        win::AppOptions options;
        options.notify = &notify_;
        options.sound = &sound_;
        StartApp(options);
    }
    std::intptr_t LastIcon() {
        for (auto it = notify_.calls.rbegin(); it != notify_.calls.rend(); ++it) {
            if (it->first == NotifyMessage::Modify) return it->second.hIcon;
        }
        return 0;
    }
    win::WinNotifyShell realNotify_;
    RecordingNotify notify_{realNotify_};
    FakeSound sound_;
};

TEST_F(TrayAndPromptTest, ABlockFlashesTheIconAndRestsOnTheFirstImage) {
    EXPECT_TRUE(RequestNewWindow()) << "no rule and asking off: blocked";
    // The flash starts once the browser has its answer.
    ASSERT_TRUE(PumpUntil([&] { return parts().Flash().Enabled(); }, 3000));
    ASSERT_TRUE(PumpUntil([&] { return !parts().Flash().Enabled(); }, 3000));
    EXPECT_EQ(LastIcon(), reinterpret_cast<std::intptr_t>(parts().TrayIcon()));
    // The tray's picture is drawn at the small size, not scaled down.
    ICONINFO info{};
    ASSERT_TRUE(::GetIconInfo(parts().TrayIcon(), &info));
    BITMAP bitmap{};
    ::GetObjectW(info.hbmColor ? info.hbmColor : info.hbmMask, sizeof bitmap, &bitmap);
    EXPECT_EQ(bitmap.bmWidth, ::GetSystemMetrics(SM_CXSMICON));
    ::DeleteObject(info.hbmColor);
    ::DeleteObject(info.hbmMask);
    int modifies = 0;
    for (const auto& [m, r] : notify_.calls) modifies += m == NotifyMessage::Modify;
    EXPECT_EQ(modifies, 1 + 1 + 4) << "the tooltip, its count, then three ticks and the rest on image 1";
    bool counted = false;
    for (const auto& [m, r] : notify_.calls) counted |= r.szTip == "Zemla Pop-Ups - 1 pop-up blocked";
    EXPECT_TRUE(counted) << "the tooltip says how many were blocked since the start";
}

TEST_F(TrayAndPromptTest, ABlockSoundsAndCountsAsTheOrganisationSetsWhateverTheBoxesSaid) {
    struct Case {
        DWORD policy;
        bool heard;
    };
    // The user's own boxes say the opposite each time.
    const Case cases[] = {{1, true}, {0, false}};
    for (const auto& c : cases) {
        const std::string userChoice = c.policy ? "0" : "1";
        for (const Option o : {Option::Sound, Option::Log}) {
            ::SendDlgItemMessageW(Main(), win::MainId::FirstOption + static_cast<int>(o), BM_CLICK, 0, 0);
            if ((::SendDlgItemMessageW(Main(), win::MainId::FirstOption + static_cast<int>(o), BM_GETCHECK, 0, 0) ==
                 BST_CHECKED) != (userChoice == "1")) {
                ::SendDlgItemMessageW(Main(), win::MainId::FirstOption + static_cast<int>(o), BM_CLICK, 0, 0);
            }
        }
        for (const wchar_t* name : {L"PlaySound", L"LogPopups"}) {
            ASSERT_EQ(::RegSetKeyValueW(HKEY_LOCAL_MACHINE, L"Software\\Policies\\Fendrel\\Zemla Pop-Ups", name,
                                        REG_DWORD, &c.policy, sizeof c.policy),
                      ERROR_SUCCESS);
        }
        ASSERT_TRUE(PumpUntil([&] { return parts().Presenter().SoundOption() == (c.policy == 1); }, 3000));
        sound_.played.clear();
        const std::string page = "http://ads.example/" + std::to_string(c.policy);
        GoTo(page);
        EXPECT_TRUE(RequestNewWindow()) << c.policy;
        Pump(200);
        parts().Decision().Flush();
        EXPECT_EQ(!sound_.played.empty(), c.heard) << c.policy;
        EXPECT_EQ(parts().Store().ReadCount(page), c.policy ? "1" : "Not Found") << c.policy;
        ::RegDeleteTreeW(HKEY_LOCAL_MACHINE, L"Software\\Policies\\Fendrel");
        ASSERT_TRUE(PumpUntil([&] { return parts().Presenter().SoundOption() == (userChoice == "1"); }, 3000));
        // The next block comes after the quiet time between sounds.
        std::this_thread::sleep_for(std::chrono::milliseconds(2100));
    }
}

TEST_F(TrayAndPromptTest, RightButtonUpOpensTheMenuWithActivateTicked) {
    EXPECT_TRUE(TrayMenuOpens(Main()));
    EXPECT_TRUE(parts().Main().Menu().ActivateChecked());

    parts().Presenter().OnMenuCommand(MenuItem::Activate);
    EXPECT_FALSE(parts().Main().Menu().ActivateChecked());
    EXPECT_EQ(Text(::GetDlgItem(Main(), win::MainId::Command1)), L"&ACTIVATE");
    EXPECT_FALSE(RequestNewWindow()) << "blocking off lets every window open";
    parts().Presenter().OnMenuCommand(MenuItem::Activate);
    EXPECT_TRUE(parts().Main().Menu().ActivateChecked());
    EXPECT_EQ(Text(::GetDlgItem(Main(), win::MainId::Command1)), L"&DEACTIVATE");

    parts().Presenter().OnMenuCommand(MenuItem::List);
    const HWND list = parts().FindDialog(Dialog::List);
    parts().Presenter().OnMenuCommand(MenuItem::List);
    EXPECT_EQ(parts().FindDialog(Dialog::List), list) << "one dialog, shown again";
    EXPECT_TRUE(::IsWindowVisible(list));

    ::ShowWindow(Main(), SW_MINIMIZE);
    Pump();
    parts().Presenter().OnMenuCommand(MenuItem::MainScreen);
    Pump();
    EXPECT_TRUE(::IsWindowVisible(Main()));
    EXPECT_FALSE(::IsIconic(Main()));
}

TEST_F(TrayAndPromptTest, ThePromptAnswersARealDecisionEndToEnd) {
    ::SendDlgItemMessageW(Main(), win::MainId::FirstOption + static_cast<int>(Option::Action),
                          BM_CLICK, 0, 0);
    ASSERT_TRUE(parts().Presenter().AskOption());
    int prompts = 0;
    std::wstring shownUrl;
    parts().Prompt().onShown = [&](HWND prompt) {
        ++prompts;
        shownUrl = Text(prompt);
        EXPECT_TRUE(::GetWindowLongW(prompt, GWL_EXSTYLE) & WS_EX_TOPMOST);
        EXPECT_FALSE(::IsWindowEnabled(Main())) << "the program waits for the answer";
        ::PostMessageW(::GetDlgItem(prompt, win::PromptId::Remember), BM_CLICK, 0, 0);
        ::PostMessageW(::GetDlgItem(prompt, win::PromptId::Block), BM_CLICK, 0, 0);
    };
    EXPECT_TRUE(RequestNewWindow());
    EXPECT_EQ(prompts, 1);
    EXPECT_EQ(shownUrl, L"Popup Detected!");
    EXPECT_TRUE(::IsWindowEnabled(Main()));
    EXPECT_FALSE(parts().Presenter().ShouldBlock());
    EXPECT_EQ(parts().Store().ReadRule("http://ads.example/page"), "002");

    EXPECT_TRUE(RequestNewWindow()) << "remembered: blocked without asking";
    EXPECT_EQ(prompts, 1);
}

TEST_F(TrayAndPromptTest, ASiteRuleFromThePromptDecidesTheSitesOtherPages) {
    ::SendDlgItemMessageW(Main(), win::MainId::FirstOption + static_cast<int>(Option::Action),
                          BM_CLICK, 0, 0);
    int prompts = 0;
    std::wstring siteCaption;
    parts().Prompt().onShown = [&](HWND prompt) {
        ++prompts;
        EXPECT_EQ(::IsDlgButtonChecked(prompt, win::PromptId::ForPage), BST_CHECKED) << "the page by default";
        siteCaption = Text(::GetDlgItem(prompt, win::PromptId::ForSite));
        // Choosing the site ticks the box by itself.
        ::PostMessageW(::GetDlgItem(prompt, win::PromptId::ForSite), BM_CLICK, 0, 0);
        ::PostMessageW(::GetDlgItem(prompt, win::PromptId::Block), BM_CLICK, 0, 0);
    };
    EXPECT_TRUE(RequestNewWindow());
    EXPECT_EQ(siteCaption, L"for the whole site (ads.example)");
    EXPECT_EQ(parts().Store().ReadSiteRule("ads.example"), "002");
    EXPECT_EQ(parts().Store().ReadRule("http://ads.example/page"), kNotFound);

    GoTo("https://ADS.example:8443/another/page?id=2");
    EXPECT_TRUE(RequestNewWindow()) << "another page of the site: blocked without asking";
    EXPECT_EQ(prompts, 1);
    EXPECT_TRUE(parts().Store().ListRulePages().empty()) << "the page listing is unchanged";

    // A page without a host is remembered as a page, with the caption as ever.
    GoTo("about:blank");
    parts().Prompt().onShown = [&](HWND prompt) {
        ++prompts;
        EXPECT_EQ(::GetDlgItem(prompt, win::PromptId::ForSite), nullptr);
        EXPECT_EQ(Text(::GetDlgItem(prompt, win::PromptId::Remember)), L"Remember my selection for this page");
        ::PostMessageW(::GetDlgItem(prompt, win::PromptId::Allow), BM_CLICK, 0, 0);
    };
    EXPECT_FALSE(RequestNewWindow());
    EXPECT_EQ(prompts, 2);
}

TEST_F(TrayAndPromptTest, AllowWithoutRememberingAsksAgainNextTime) {
    ::SendDlgItemMessageW(Main(), win::MainId::FirstOption + static_cast<int>(Option::Action),
                          BM_CLICK, 0, 0);
    int prompts = 0;
    parts().Prompt().onShown = [&](HWND prompt) {
        ++prompts;
        ::PostMessageW(::GetDlgItem(prompt, win::PromptId::Allow), BM_CLICK, 0, 0);
    };
    EXPECT_FALSE(RequestNewWindow());
    EXPECT_FALSE(RequestNewWindow());
    EXPECT_EQ(prompts, 2);
    EXPECT_EQ(parts().Store().ReadRule("http://ads.example/page"), kNotFound);
    EXPECT_FALSE(parts().Flash().Enabled());
}

TEST_F(TrayAndPromptTest, APromptAnsweredByAClickSentFromAnotherThreadEndsAtOnce) {
    ::SendDlgItemMessageW(Main(), win::MainId::FirstOption + static_cast<int>(Option::Action),
                          BM_CLICK, 0, 0);
    std::thread clicker;
    parts().Prompt().onShown = [&](HWND prompt) {
        // Sent, not posted: nothing arrives in the queue after it.
        clicker = std::thread([button = ::GetDlgItem(prompt, win::PromptId::Block)] {
            ::Sleep(200);
            ::SendMessageW(button, BM_CLICK, 0, 0);
        });
    };
    const auto start = std::chrono::steady_clock::now();
    EXPECT_TRUE(RequestNewWindow());
    const auto waited = std::chrono::steady_clock::now() - start;
    clicker.join();
    EXPECT_LT(waited, std::chrono::seconds(2)) << "ended with the click, not at the next posted message";
}

}  // namespace
}  // namespace zemla::test

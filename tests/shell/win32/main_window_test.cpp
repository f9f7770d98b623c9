// The real main window under Wine, driven through its controls.
#include <gtest/gtest.h>
#include <windows.h>

#include "app_fixture.h"

namespace zemla::test {
namespace {

using win::App;
using win::AppOptions;
namespace MainId = win::MainId;


class RecordingAdverts : public IAdvertBlocking {
public:
    std::vector<bool> applied;
    void Apply(bool block) override { applied.push_back(block); }
};

class MainWindowTest : public AppTest {
protected:
    App& Start() {
        AppOptions options;
        options.version = &version_;
        options.adverts = &adverts_;
        options.notify = &notify_;
        return StartApp(options);
    }
    HWND Item(int id) { return ::GetDlgItem(Main(), id); }
    HWND Box(Option o) { return Item(MainId::FirstOption + static_cast<int>(o)); }
    bool Checked(Option o) { return ::SendMessageW(Box(o), BM_GETCHECK, 0, 0) == BST_CHECKED; }
    void Click(HWND button) {
        ::SendMessageW(button, BM_CLICK, 0, 0);
        Pump(20);
    }
    bool TopMost() { return ::GetWindowLongW(Main(), GWL_EXSTYLE) & WS_EX_TOPMOST; }
    std::string Stored(zemla::Setting key) { return parts().Settings().ReadSetting(key, "<none>"); }

    FakeVersionSource version_;
    RecordingAdverts adverts_;
    win::WinNotifyShell realNotify_;
    RecordingNotify notify_{realNotify_};
};

TEST_F(MainWindowTest, StartsShownUntickedActiveAndInTheTray) {
    Start();
    EXPECT_TRUE(::IsWindowVisible(Main()));
    EXPECT_EQ(Text(Main()), L"ZEMLA Pop-Up Control");
    // Unticked but the watch of other programs, on from the start.
    for (int i = 0; i < kOptionCount; ++i) {
        EXPECT_EQ(Checked(static_cast<Option>(i)), static_cast<Option>(i) == Option::Programs) << i;
    }
    EXPECT_TRUE(::IsWindowVisible(Box(Option::Popup)));
    EXPECT_FALSE(TopMost());
    EXPECT_EQ(Text(Item(MainId::Label2)), L"ACTIVATED");
    EXPECT_EQ(Text(Item(MainId::Command1)), L"&DEACTIVATE");
    EXPECT_TRUE(parts().Main().Menu().ActivateChecked());
    EXPECT_TRUE(parts().Presenter().BlockingActive());
    ASSERT_NE(parts().Tracker(), nullptr);
    EXPECT_EQ(parts().Globals().TrackerAddress, parts().Tracker());

    ASSERT_EQ(notify_.calls.size(), 3u);
    EXPECT_EQ(notify_.calls[1].first, NotifyMessage::Add);
    EXPECT_EQ(notify_.calls[1].second.szTip, "ZEMLA Pop-Up Control");
    EXPECT_EQ(notify_.calls[2].second.szTip, "Zemla Pop-Ups");
    EXPECT_EQ(notify_.calls[2].second.hWnd, reinterpret_cast<std::intptr_t>(Main()));
    EXPECT_TRUE(parts().Tray().RunningInTray());
}

TEST_F(MainWindowTest, WindowStateMinTrueStartsHiddenButLowerCaseDoesNot) {
    win::WinRegistry registry;
    SettingsStore settings(registry);
    settings.WriteSetting(Setting::WindowStateMin, "True");
    Start();
    EXPECT_FALSE(::IsWindowVisible(Main()));
    ::PostMessageW(Main(), kTrayCallbackMessage, 1, kTrayLeftDoubleClick);
    Pump();
    EXPECT_TRUE(::IsWindowVisible(Main())) << "a double-click on the icon shows it";
    app_.reset();
    Pump();
    settings.WriteSetting(Setting::WindowStateMin, "true");
    Start();
    EXPECT_TRUE(::IsWindowVisible(Main()));
}

TEST_F(MainWindowTest, EachTickIsStoredAndDoesItsWork) {
    Start();
    const std::pair<Option, Setting> boxes[] = {
        {Option::Start, Setting::RunOnStart}, {Option::Action, Setting::Action},
        {Option::Sound, Setting::Sound},      {Option::Log, Setting::Log},
        {Option::AlwaysOnTop, Setting::OnTop}, {Option::Popup, Setting::Popup}};
    for (const auto& [option, key] : boxes) {
        Click(Box(option));
        EXPECT_TRUE(Checked(option));
        EXPECT_EQ(Stored(key), "1") << SettingName(key);
    }
    EXPECT_TRUE(TopMost());
    EXPECT_EQ(adverts_.applied, std::vector<bool>{true});
    EXPECT_TRUE(parts().Presenter().AskOption());
    EXPECT_TRUE(parts().Presenter().SoundOption());
    EXPECT_TRUE(parts().Presenter().LogOption());
    wchar_t run[1024];
    DWORD size = sizeof run;
    ASSERT_EQ(::RegGetValueW(HKEY_CURRENT_USER, L"Software\\Microsoft\\Windows\\CurrentVersion\\Run",
                             L"Zemla Pop-Ups", RRF_RT_REG_SZ, nullptr, run, &size),
              ERROR_SUCCESS);
    wchar_t exe[1024];
    ::GetModuleFileNameW(nullptr, exe, 1024);
    EXPECT_EQ(std::wstring(run), L"\"" + std::wstring(exe) + L"\"") << "quoted: a path with blanks starts as itself";

    Click(Box(Option::AlwaysOnTop));
    EXPECT_FALSE(TopMost());
    EXPECT_EQ(Stored(Setting::OnTop), "0");
    Click(Box(Option::Start));
    size = sizeof run;
    EXPECT_NE(::RegGetValueW(HKEY_CURRENT_USER, L"Software\\Microsoft\\Windows\\CurrentVersion\\Run",
                             L"Zemla Pop-Ups", RRF_RT_REG_SZ, nullptr, run, &size),
              ERROR_SUCCESS);
}

TEST_F(MainWindowTest, StoredTicksComeBackAtTheNextStart) {
    Start();
    Click(Box(Option::Log));
    Click(Box(Option::AlwaysOnTop));
    app_.reset();
    Pump();
    Start();
    EXPECT_TRUE(Checked(Option::Log));
    EXPECT_TRUE(Checked(Option::AlwaysOnTop));
    EXPECT_FALSE(Checked(Option::Sound));
    EXPECT_TRUE(TopMost());
}

TEST_F(MainWindowTest, PopupOptionIsHiddenOutsideTheNtFamily) {
    version_.platform = 1;
    Start();
    EXPECT_FALSE(::IsWindowVisible(Box(Option::Popup))) << "the box and its caption";
}

TEST_F(MainWindowTest, MinimizeHidesTheWindow) {
    Start();
    ::SendMessageW(Main(), WM_SYSCOMMAND, SC_MINIMIZE, 0);
    Pump();
    EXPECT_FALSE(::IsWindowVisible(Main()));
    EXPECT_TRUE(::IsIconic(Main()));
    ::PostMessageW(Main(), kTrayCallbackMessage, 1, WM_MOUSEMOVE);
    Pump();
    EXPECT_FALSE(::IsWindowVisible(Main())) << "a move over the icon does nothing";
    ::PostMessageW(Main(), kTrayCallbackMessage, 1, kTrayLeftDoubleClick);
    Pump();
    EXPECT_TRUE(::IsWindowVisible(Main()));
    EXPECT_FALSE(::IsIconic(Main()));
}

TEST_F(MainWindowTest, MovingToAnotherDpiLaysTheWindowOutAgainKeepingItsState) {
    Start();
    Click(Box(Option::Log));
    Click(Item(MainId::Command1));
    const int dpi = parts().Main().Dpi();
    RECT box{};
    ::GetWindowRect(Box(Option::Log), &box);
    const int sizeBefore = box.right - box.left;
    RECT suggested{0, 0, 700, 520};
    ::SendMessageW(Main(), WM_DPICHANGED, MAKEWPARAM(dpi * 3 / 2, dpi * 3 / 2),
                   reinterpret_cast<LPARAM>(&suggested));
    ::GetWindowRect(Box(Option::Log), &box);
    EXPECT_NEAR(box.right - box.left, sizeBefore * 3 / 2, sizeBefore / 10) << "box and caption grow with the DPI";
    EXPECT_TRUE(Checked(Option::Log));
    EXPECT_EQ(Text(Item(MainId::Command1)), L"ACTIVATE");
    EXPECT_EQ(Text(Item(MainId::Label2)), L"DEACTIVATED");
    Click(Box(Option::Sound));
    EXPECT_EQ(Stored(Setting::Sound), "1") << "the new controls still reach the logic";
}

TEST_F(MainWindowTest, TheBlockingButtonTogglesWithoutMnemonic) {
    Start();
    Click(Item(MainId::Command1));
    EXPECT_EQ(Text(Item(MainId::Command1)), L"ACTIVATE");
    EXPECT_EQ(Text(Item(MainId::Label2)), L"DEACTIVATED");
    EXPECT_FALSE(parts().Main().Menu().ActivateChecked());
    EXPECT_FALSE(parts().Presenter().BlockingActive());
    Click(Item(MainId::Command1));
    EXPECT_EQ(Text(Item(MainId::Command1)), L"DEACTIVATE");
    EXPECT_TRUE(parts().Presenter().BlockingActive());
}

TEST_F(MainWindowTest, CloseBoxAsksOnceNoKeepsYesEnds) {
    win::WinRegistry registry;
    SettingsStore(registry).WriteSetting(Setting::OnTop, "1");
    Start();
    EXPECT_TRUE(TopMost());
    messages_.answers = {false};
    ::SendMessageW(Main(), WM_CLOSE, 0, 0);
    EXPECT_TRUE(::IsWindow(Main()));
    EXPECT_FALSE(TopMost());
    EXPECT_TRUE(Checked(Option::AlwaysOnTop));
    EXPECT_EQ(messages_.asked.size(), 1u);

    messages_.answers = {true};
    const HWND main = Main();
    ::SendMessageW(main, WM_CLOSE, 0, 0);
    EXPECT_FALSE(::IsWindow(main));
    EXPECT_EQ(messages_.asked.size(), 2u);
    EXPECT_EQ(messages_.asked[1], "Exit...: Are you sure you wish to exit the Zemla Pop-Ups?");
    EXPECT_FALSE(parts().Tray().RunningInTray());
    EXPECT_EQ(notify_.calls.back().first, NotifyMessage::Delete);
    EXPECT_EQ(Stored(Setting::WindowStateMin), "False");
    EXPECT_EQ(Stored(Setting::RunAtStart), "0");
}

TEST_F(MainWindowTest, TrayExitAndShutdownAskOncePerExit) {
    Start();
    ::SendMessageW(Main(), WM_SYSCOMMAND, SC_MINIMIZE, 0);
    Pump();
    parts().Presenter().OnMenuCommand(MenuItem::Prefs);
    Pump();
    EXPECT_NE(parts().FindDialog(Dialog::Alerts), nullptr);

    messages_.answers = {false};
    parts().Presenter().OnMenuCommand(MenuItem::Exit);
    Pump();
    EXPECT_EQ(messages_.asked.size(), 1u);
    EXPECT_TRUE(::IsWindow(Main()));
    EXPECT_TRUE(parts().Tray().RunningInTray());
    EXPECT_EQ(parts().FindDialog(Dialog::Alerts), nullptr) << "open dialogs were closed";
    EXPECT_EQ(Stored(Setting::WindowStateMin), "True");
    EXPECT_TRUE(TrayMenuOpens(Main())) << "the menu still works after a No";
    EXPECT_TRUE(parts().Main().Menu().ActivateChecked());

    messages_.answers = {false};
    EXPECT_EQ(::SendMessageW(Main(), WM_QUERYENDSESSION, 0, 0), FALSE);
    EXPECT_EQ(messages_.asked.size(), 2u);

    messages_.answers = {true};
    const HWND main = Main();
    parts().Presenter().OnMenuCommand(MenuItem::Exit);
    EXPECT_FALSE(::IsWindow(main));
    EXPECT_EQ(messages_.asked.size(), 3u);
}

}  // namespace
}  // namespace zemla::test

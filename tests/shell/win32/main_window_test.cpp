// The real main window under Wine, driven through its controls.
#include <gtest/gtest.h>
#include <windows.h>

#include <commctrl.h>

#include <cstdint>
#include <set>
#include <vector>

#include "app_fixture.h"
#include "platform/win32/unique_handle.h"
#include "shell/win32/policies_dialog.h"
#include "ui/win32/controls.h"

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
    // A control's place in the main window's client area.
    RECT Placed(HWND control) {
        RECT r{};
        ::GetWindowRect(control, &r);
        ::MapWindowPoints(nullptr, Main(), reinterpret_cast<POINT*>(&r), 2);
        return r;
    }
    // What an administrator sets, as a policy editor writes it.
    static void SetPolicy(HKEY root, const wchar_t* name, DWORD value) {
        ASSERT_EQ(::RegSetKeyValueW(root, L"Software\\Policies\\Fendrel\\Zemla Pop-Ups", name, REG_DWORD, &value,
                                    sizeof value),
                  ERROR_SUCCESS);
    }
    // A notification from the box, as a click or another program sends it.
    void Notify(int id) {
        ::SendMessageW(Main(), WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), reinterpret_cast<LPARAM>(Item(id)));
        Pump(20);
    }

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

// A start into the notification area makes no control until the window is
// first shown; then it shows what a shown start shows.
TEST_F(MainWindowTest, HiddenStartMakesTheControlsAtTheFirstShowing) {
    win::WinRegistry registry;
    SettingsStore settings(registry);
    settings.WriteSetting(Setting::WindowStateMin, "True");
    settings.WriteSetting(Setting::Action, "1");
    settings.WriteSetting(Setting::Sound, "1");
    Start();
    EXPECT_EQ(::GetWindow(Main(), GW_CHILD), nullptr) << "no control before the window is shown";
    EXPECT_TRUE(parts().Presenter().AskOption()) << "the decision reads the options all the same";
    ::PostMessageW(Main(), kTrayCallbackMessage, 1, kTrayLeftDoubleClick);
    Pump();
    ASSERT_TRUE(::IsWindowVisible(Main()));
    EXPECT_TRUE(Checked(Option::Action));
    EXPECT_TRUE(Checked(Option::Sound));
    EXPECT_FALSE(Checked(Option::Log));
    EXPECT_EQ(Text(Item(MainId::Label2)), L"ACTIVATED");
    EXPECT_EQ(Text(Item(MainId::Command1)), L"&DEACTIVATE");
    const RECT hiddenFirst = Placed(Item(MainId::Command1));
    RECT hiddenClient{};
    ::GetClientRect(Main(), &hiddenClient);
    Click(Box(Option::Log));
    EXPECT_EQ(Stored(Setting::Log), "1");

    app_.reset();
    Pump();
    settings.WriteSetting(Setting::WindowStateMin, "False");
    settings.WriteSetting(Setting::Log, "0");
    Start();
    RECT shownClient{};
    ::GetClientRect(Main(), &shownClient);
    EXPECT_TRUE(::EqualRect(&hiddenClient, &shownClient));
    const RECT shownFirst = Placed(Item(MainId::Command1));
    EXPECT_TRUE(::EqualRect(&hiddenFirst, &shownFirst));
}

// The main window's client area as it is drawn on screen, pixel by pixel.
std::vector<std::uint32_t> ClientPixels(HWND window) {
    ::UpdateWindow(window);
    RECT client{};
    ::GetClientRect(window, &client);
    const int width = client.right, height = client.bottom;
    std::vector<std::uint32_t> pixels(static_cast<std::size_t>(width) * static_cast<std::size_t>(height));
    struct WindowDc {
        HWND window;
        HDC dc;
        ~WindowDc() { ::ReleaseDC(window, dc); }
    } screen{window, ::GetDC(window)};
    const win::UniqueHandle<HDC, &::DeleteDC> memory(::CreateCompatibleDC(screen.dc));
    BITMAPINFO info{};
    info.bmiHeader = {sizeof(BITMAPINFOHEADER), width, -height, 1, 32, BI_RGB};
    void* bits = nullptr;
    const win::UniqueBitmap picture(::CreateDIBSection(screen.dc, &info, DIB_RGB_COLORS, &bits, nullptr, 0));
    const HGDIOBJ before = ::SelectObject(memory.get(), picture.get());
    if (::BitBlt(memory.get(), 0, 0, width, height, screen.dc, 0, 0, SRCCOPY) && bits) {
        ::GdiFlush();
        std::copy_n(static_cast<const std::uint32_t*>(bits), pixels.size(), pixels.begin());
    }
    ::SelectObject(memory.get(), before);
    return pixels;
}

// The first opening after a start into the notification area shows the
// window exactly as a shown start does, at the usual DPI and at 150%.
TEST_F(MainWindowTest, FirstOpeningAfterATrayStartLooksAsTheShownStart) {
    win::WinRegistry registry;
    SettingsStore settings(registry);
    // Back to the screen's own DPI, however the test ends.
    struct DpiOverride {
        ~DpiOverride() { win::SetDpiOverride(0); }
    } reset;
    for (const int dpi : {96, 144}) {
        win::SetDpiOverride(dpi);
        // Two boxes ticked, as stored.
        settings.WriteSetting(Setting::Action, "1");
        settings.WriteSetting(Setting::Log, "1");
        settings.WriteSetting(Setting::WindowStateMin, "False");
        Start();
        Pump(100);
        const std::vector<std::uint32_t> shown = ClientPixels(Main());
        // Drawn at all: the banner, the column, the controls.
        EXPECT_GT(std::set<std::uint32_t>(shown.begin(), shown.end()).size(), 8u) << dpi;
        app_.reset();
        Pump();

        settings.WriteSetting(Setting::WindowStateMin, "True");
        Start();
        ASSERT_FALSE(::IsWindowVisible(Main()));
        ::PostMessageW(Main(), kTrayCallbackMessage, 1, kTrayLeftDoubleClick);
        Pump(100);
        ASSERT_TRUE(::IsWindowVisible(Main()));
        const std::vector<std::uint32_t> opened = ClientPixels(Main());
        ASSERT_EQ(opened.size(), shown.size()) << dpi;
        std::size_t differing = 0;
        for (std::size_t i = 0; i < shown.size(); ++i) differing += opened[i] != shown[i];
        EXPECT_EQ(differing, 0u) << "pixels that differ at " << dpi;
        app_.reset();
        Pump();
    }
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

// Opens the tray menu as a right-click on the icon does and clicks `item`
// with the mouse, as a user would; a greyed item leaves the menu open, and
// a later timer closes it.
MenuItem g_chosen;
void ChooseFromTrayMenu(HWND main, MenuItem item) {
    g_chosen = item;
    ::SetTimer(nullptr, 0, 300, [](HWND, UINT, UINT_PTR id, DWORD) {
        ::KillTimer(nullptr, id);
        const HWND menuWindow = ::FindWindowW(L"#32768", nullptr);
        if (!menuWindow) return;
        const HMENU menu = reinterpret_cast<HMENU>(::SendMessageW(menuWindow, MN_GETHMENU, 0, 0));
        RECT r{};
        if (!menu || !::GetMenuItemRect(nullptr, menu, static_cast<UINT>(g_chosen), &r)) return;
        ::SetCursorPos((r.left + r.right) / 2, (r.top + r.bottom) / 2);
        INPUT clicks[2] = {};
        clicks[0].type = clicks[1].type = INPUT_MOUSE;
        clicks[0].mi.dwFlags = MOUSEEVENTF_LEFTDOWN;
        clicks[1].mi.dwFlags = MOUSEEVENTF_LEFTUP;
        ::SendInput(2, clicks, sizeof(INPUT));
        ::SetTimer(nullptr, 0, 500, [](HWND, UINT, UINT_PTR later, DWORD) {
            ::KillTimer(nullptr, later);
            ::EndMenu();
        });
    });
    ::SendMessageW(main, kTrayCallbackMessage, 1, kTrayRightButtonUp);
    Pump(100);
}

TEST_F(MainWindowTest, TheTrayMenusActivateSwitchesBlockingUnlessTheOrganisationKeepsItOn) {
    Start();
    ChooseFromTrayMenu(Main(), MenuItem::Activate);
    ASSERT_FALSE(parts().Presenter().BlockingActive()) << "a click on the item switches blocking off";
    ChooseFromTrayMenu(Main(), MenuItem::Activate);
    ASSERT_TRUE(parts().Presenter().BlockingActive());
    app_.reset();
    Pump();

    SetPolicy(HKEY_LOCAL_MACHINE, L"AllowDeactivate", 0);
    Start();
    ChooseFromTrayMenu(Main(), MenuItem::Activate);
    EXPECT_TRUE(parts().Presenter().BlockingActive());
    EXPECT_TRUE(parts().Main().Menu().ActivateChecked());
    EXPECT_EQ(Text(Item(MainId::Label2)), L"ACTIVATED");
}

TEST_F(MainWindowTest, ALockedOptionCannotBeChangedFromTheWindowOrTheTray) {
    win::WinRegistry registry;
    SettingsStore(registry).WriteSetting(Setting::Sound, "1");
    SetPolicy(HKEY_LOCAL_MACHINE, L"PlaySound", 0);
    SetPolicy(HKEY_CURRENT_USER, L"AllowDeactivate", 0);
    SetPolicy(HKEY_LOCAL_MACHINE, L"CleanersEnabled", 0);
    Start();
    const int soundId = MainId::FirstOption + static_cast<int>(Option::Sound);
    const HWND sound = Item(soundId);
    const HWND lock = Item(MainId::FirstLock + static_cast<int>(Option::Sound));
    EXPECT_FALSE(::IsWindowEnabled(sound));
    EXPECT_FALSE(Checked(Option::Sound)) << "the forced value, not the user's";
    EXPECT_EQ(Text(lock), win::kSetByOrganisation);
    RECT client{};
    ::GetClientRect(Main(), &client);
    EXPECT_GE(Placed(lock).left, Placed(sound).right) << "beside the box, not over it";
    EXPECT_LE(Placed(lock).right, client.right);
    EXPECT_TRUE(::IsWindowEnabled(Box(Option::Log)));
    EXPECT_EQ(Text(Item(MainId::FirstLock + static_cast<int>(Option::Log))), L"");

    // A click, and a tick set from outside followed by the box's own
    // notification: the box and the stored choice stay as they were.
    Click(sound);
    ::SendMessageW(sound, BM_SETCHECK, BST_CHECKED, 0);
    Notify(soundId);
    EXPECT_FALSE(Checked(Option::Sound));
    EXPECT_FALSE(parts().Presenter().SoundOption());
    EXPECT_EQ(Stored(Setting::Sound), "1");

    // The switch is kept on, in the window and from the tray.
    EXPECT_FALSE(::IsWindowEnabled(Item(MainId::Command1)));
    EXPECT_EQ(Text(Item(MainId::ActivationLock)), win::kSetByOrganisation);
    EXPECT_FALSE(parts().Main().Menu().Enabled(MenuItem::Activate));
    Click(Item(MainId::Command1));
    Notify(MainId::Command1);
    parts().Presenter().OnMenuCommand(MenuItem::Activate);  // the tray's command, were it chosen
    Pump(20);
    EXPECT_TRUE(parts().Presenter().BlockingActive());
    EXPECT_TRUE(parts().Main().Menu().ActivateChecked());
    EXPECT_EQ(Text(Item(MainId::Label2)), L"ACTIVATED");

    // The cleaners are not offered, from the tray or the picture buttons.
    EXPECT_FALSE(parts().Main().Menu().Enabled(MenuItem::Cookies));
    EXPECT_FALSE(parts().Main().Menu().Enabled(MenuItem::History));
    EXPECT_TRUE(parts().Main().Menu().Enabled(MenuItem::Friend));
    EXPECT_FALSE(::IsWindowEnabled(Item(MainId::FirstPicture + 2)));
    EXPECT_FALSE(::IsWindowEnabled(Item(MainId::FirstPicture + 3)));
    parts().Presenter().OnMenuCommand(MenuItem::Cookies);
    Notify(MainId::FirstPicture + 3);
    EXPECT_EQ(parts().FindDialog(Dialog::Cookies), nullptr);
    EXPECT_EQ(parts().FindDialog(Dialog::History), nullptr);
    EXPECT_TRUE(::IsWindowVisible(Item(MainId::Policies)));
}

TEST_F(MainWindowTest, APolicyWrittenWhileTheProgramRunsShowsAtOnceAndGoesAgain) {
    Start();
    const HWND log = Box(Option::Log);
    EXPECT_FALSE(::IsWindowVisible(Item(MainId::Policies))) << "nothing is set";
    const int logLock = MainId::FirstLock + static_cast<int>(Option::Log);
    EXPECT_EQ(Item(logLock), nullptr) << "words never shown cost no window";
    RECT before{};
    ::GetClientRect(Main(), &before);

    parts().Presenter().OnMenuCommand(MenuItem::Cookies);
    Pump();
    ASSERT_NE(parts().FindDialog(Dialog::Cookies), nullptr);

    SetPolicy(HKEY_LOCAL_MACHINE, L"LogPopups", 1);
    SetPolicy(HKEY_LOCAL_MACHINE, L"CleanersEnabled", 0);
    ASSERT_TRUE(PumpUntil([&] { return !::IsWindowEnabled(log); }, 3000));
    EXPECT_TRUE(PumpUntil([&] { return parts().FindDialog(Dialog::Cookies) == nullptr; }, 1000))
        << "a cleaner no longer offered closes";
    EXPECT_TRUE(Checked(Option::Log));
    EXPECT_TRUE(parts().Presenter().LogOption());
    EXPECT_TRUE(::IsWindowVisible(Item(MainId::Policies)));
    RECT locked{};
    ::GetClientRect(Main(), &locked);
    EXPECT_GT(locked.right, before.right) << "widened for the words beside the box";
    const HWND lock = Item(logLock);
    ASSERT_NE(lock, nullptr);
    EXPECT_EQ(Text(lock), win::kSetByOrganisation);
    EXPECT_GE(Placed(lock).left, Placed(log).right);
    EXPECT_EQ(::GetWindow(lock, GW_HWNDNEXT), Item(MainId::Label5)) << "in the table's order";

    Click(Item(MainId::Policies));
    const HWND dialog = parts().FindDialog(Dialog::Policies);
    ASSERT_NE(dialog, nullptr);
    const HWND list = ::GetDlgItem(dialog, win::PoliciesId::List);
    EXPECT_EQ(ListView_GetItemCount(list), 2);

    ::RegDeleteTreeW(HKEY_LOCAL_MACHINE, L"Software\\Policies\\Fendrel");
    ASSERT_TRUE(PumpUntil([&] { return ::IsWindowEnabled(log) != FALSE; }, 3000));
    EXPECT_FALSE(Checked(Option::Log)) << "the user's own choice again";
    EXPECT_EQ(Stored(Setting::Log), "<none>");
    RECT after{};
    ::GetClientRect(Main(), &after);
    EXPECT_EQ(after.right, before.right);
    EXPECT_EQ(Text(lock), L"");
    EXPECT_FALSE(::IsWindowVisible(Item(MainId::Policies)));
    EXPECT_EQ(ListView_GetItemCount(list), 0) << "the open window shows the change";
    EXPECT_EQ(Text(::GetDlgItem(dialog, win::PoliciesId::Intro)), L"No policies are set.");
}

}  // namespace
}  // namespace zemla::test

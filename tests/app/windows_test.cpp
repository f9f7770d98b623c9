// Every window of the program at 100% and 150%: each caption fits its
// control and lies inside the window, and the keyboard alone reaches every
// control, takes the default button and closes the window.
#include <gtest/gtest.h>
#include <windows.h>
#include <commctrl.h>

#include <functional>
#include <set>
#include <string>
#include <vector>

#include "app_fixture.h"
#include "friend/win32/tell_a_friend_dialog.h"
#include "lists/win32/site_list_dialogs.h"
#include "platform/win32/wide.h"
#include "shell/win32/art.h"
#include "shell/win32/policies_dialog.h"
#include "ui/win32/controls.h"
#include "ui/win32/form.h"

namespace zemla::test {
namespace {

namespace MainId = win::MainId;

std::wstring ClassOf(HWND hwnd) {
    wchar_t cls[32] = {};
    ::GetClassNameW(hwnd, cls, 32);
    return cls;
}

RECT ChildRect(HWND child) {
    RECT r;
    ::GetWindowRect(child, &r);
    ::MapWindowPoints(nullptr, ::GetParent(child), reinterpret_cast<POINT*>(&r), 2);
    return r;
}

std::vector<HWND> Children(HWND window) {
    std::vector<HWND> children;
    for (HWND c = ::GetWindow(window, GW_CHILD); c; c = ::GetWindow(c, GW_HWNDNEXT)) {
        if (::IsWindowVisible(c)) children.push_back(c);
    }
    return children;
}

bool IsCheckOrRadio(HWND c) {
    if (ClassOf(c) != L"Button" && ClassOf(c) != L"BUTTON") return false;
    switch (::GetWindowLongW(c, GWL_STYLE) & BS_TYPEMASK) {
        case BS_CHECKBOX:
        case BS_AUTOCHECKBOX:
        case BS_RADIOBUTTON:
        case BS_AUTORADIOBUTTON:
        case BS_3STATE:
        case BS_AUTO3STATE: return true;
        default: return false;
    }
}

int FontHeight(HWND c) {
    const HDC dc = ::GetDC(c);
    const HGDIOBJ old = ::SelectObject(dc, reinterpret_cast<HFONT>(::SendMessageW(c, WM_GETFONT, 0, 0)));
    TEXTMETRICW metrics{};
    ::GetTextMetricsW(dc, &metrics);
    ::SelectObject(dc, old);
    ::ReleaseDC(c, dc);
    return metrics.tmHeight;
}

// Every label and button shows its whole caption, measured afresh with the
// control's font, and no control hangs over the window's edge.
void ExpectEverythingFits(HWND window, int dpi) {
    RECT client;
    ::GetClientRect(window, &client);
    for (HWND c : Children(window)) {
        const RECT r = ChildRect(c);
        const std::wstring text = Text(c);
        SCOPED_TRACE(::testing::Message() << "control " << ::GetDlgCtrlID(c) << " at " << dpi << " dpi");
        EXPECT_GE(r.left, 0);
        EXPECT_GE(r.top, 0);
        EXPECT_LE(r.right, client.right);
        EXPECT_LE(r.bottom, client.bottom);
        const std::wstring cls = ClassOf(c);
        if (text.empty() || (cls != L"Static" && cls != L"Button" && cls != L"STATIC" && cls != L"BUTTON")) {
            continue;
        }
        const int id = ::GetDlgCtrlID(c);
        SIZE need;
        if (::GetParent(c) && id >= MainId::FirstPicture && id < MainId::FirstPicture + 4) {
            const HDC dc = ::GetDC(c);
            need = win::PictureButtonSize(dc, id - MainId::FirstPicture, dpi);
            ::ReleaseDC(c, dc);
        } else {
            need = win::CaptionSize(c, text, dpi);
        }
        EXPECT_LE(need.cx, r.right - r.left) << "\"" << win::Narrow(text) << "\" is cut";
        EXPECT_LE(need.cy, r.bottom - r.top) << "\"" << win::Narrow(text) << "\" is cut";
        if (IsCheckOrRadio(c)) {
            // The standard 10 dialog units of its own font, and room below
            // the text's descenders.
            const int fontHeight = FontHeight(c);
            EXPECT_GE(r.bottom - r.top, ::MulDiv(10, fontHeight, 8)) << "\"" << win::Narrow(text) << "\" is short";
            EXPECT_GT(r.bottom - r.top, fontHeight) << "\"" << win::Narrow(text) << "\" touches its edge";
        }
    }
}

// A key as the keyboard gives it: to the control with the focus, through
// the program's own dialog-key routing.
void Press(UINT vk) {
    const HWND focus = ::GetFocus();
    ::PostMessageW(focus, WM_KEYDOWN, vk, 1);
    ::PostMessageW(focus, WM_KEYUP, vk, 0xC0000001);
    Pump(20);
}

// Alt and a letter: a control's mnemonic.
void PressAlt(wchar_t letter) {
    ::PostMessageW(::GetFocus(), WM_SYSCHAR, letter, 1 | (1 << 29));
    Pump(20);
}

// Tab goes round every enabled control that takes the focus.
void ExpectTabReachesEveryControl(HWND window) {
    std::set<HWND> stops;
    for (HWND c : Children(window)) {
        if (::IsWindowEnabled(c) && (::GetWindowLongW(c, GWL_STYLE) & WS_TABSTOP)) stops.insert(c);
    }
    ASSERT_FALSE(stops.empty());
    ASSERT_TRUE(::IsChild(window, ::GetFocus())) << "the window opens with a control focused";
    std::set<HWND> reached;
    for (std::size_t i = 0; i < stops.size() + 1; ++i) {
        reached.insert(::GetFocus());
        Press(VK_TAB);
    }
    EXPECT_EQ(reached, stops);
}

struct OpenCase {
    const char* name;
    MenuItem item;
    Dialog dialog;
};

class WindowsTest : public AppTest, public ::testing::WithParamInterface<int> {
protected:
    void SetUp() override {
        AppTest::SetUp();
        win::SetDpiOverride(GetParam());
        StartApp();
    }
    void TearDown() override {
        AppTest::TearDown();
        win::SetDpiOverride(0);
    }
};

TEST_P(WindowsTest, TheMainWindowFitsAndTakesTheKeyboard) {
    parts().Presenter().OnMenuCommand(MenuItem::MainScreen);
    Pump();
    ExpectEverythingFits(Main(), GetParam());
    ExpectTabReachesEveryControl(Main());

    // Alt+T: the Tell A Friend button.
    PressAlt(L't');
    const HWND friendDialog = parts().FindDialog(Dialog::TellAFriend);
    ASSERT_NE(friendDialog, nullptr);
    ::SendMessageW(friendDialog, WM_CLOSE, 0, 0);
    Pump();

    // Enter on the focused button presses it.
    ::SetFocus(::GetDlgItem(Main(), MainId::TellAFriend));
    Press(VK_RETURN);
    EXPECT_NE(parts().FindDialog(Dialog::TellAFriend), nullptr);
}

// The picture buttons open their dialogs modally; a timer closes the one
// that came up.
bool g_alertsCameUp = false;
void CALLBACK CloseAlerts(HWND, UINT, UINT_PTR id, DWORD) {
    if (const HWND alerts = ::FindWindowW(L"ZemlaAlerts", nullptr)) {
        g_alertsCameUp = true;
        ::PostMessageW(alerts, WM_CLOSE, 0, 0);
        ::KillTimer(nullptr, id);
    }
}

TEST_P(WindowsTest, APictureButtonTakesTheFocusAndSpaceOrEnterPressesIt) {
    parts().Presenter().OnMenuCommand(MenuItem::MainScreen);
    Pump();
    for (const UINT key : {VK_SPACE, VK_RETURN}) {
        ::SetFocus(::GetDlgItem(Main(), MainId::FirstPicture));
        ASSERT_EQ(::GetFocus(), ::GetDlgItem(Main(), MainId::FirstPicture));
        g_alertsCameUp = false;
        const UINT_PTR timer = ::SetTimer(nullptr, 0, 100, CloseAlerts);
        Press(key);
        ::KillTimer(nullptr, timer);
        EXPECT_TRUE(g_alertsCameUp) << key;
    }
}

TEST_P(WindowsTest, ArrowKeysMoveWithinTheRadioGroup) {
    parts().Store().RememberRule("http://allowed.example/", BlockStatus::Allow);
    parts().Presenter().OnMenuCommand(MenuItem::Prefs);
    Pump();
    const HWND dialog = parts().FindDialog(Dialog::Alerts);
    ASSERT_NE(dialog, nullptr);
    LVITEMW row{};
    row.stateMask = LVIS_SELECTED | LVIS_FOCUSED;
    row.state = LVIS_SELECTED | LVIS_FOCUSED;
    ::SendMessageW(::GetDlgItem(dialog, win::ListId::List), LVM_SETITEMSTATE, 0, reinterpret_cast<LPARAM>(&row));
    Pump();
    ::SetFocus(::GetDlgItem(dialog, win::ListId::Allow));
    Press(VK_DOWN);
    EXPECT_EQ(::GetFocus(), ::GetDlgItem(dialog, win::ListId::Block));
    EXPECT_EQ(::SendDlgItemMessageW(dialog, win::ListId::Block, BM_GETCHECK, 0, 0), BST_CHECKED);
    EXPECT_EQ(parts().Store().ReadRule("http://allowed.example/"), "002") << "the rule follows the keyboard";
}

TEST_P(WindowsTest, EachDialogFitsReachesEveryControlAndClosesOnEsc) {
    const OpenCase cases[] = {
        {"tell a friend", MenuItem::Friend, Dialog::TellAFriend},
        {"cookies", MenuItem::Cookies, Dialog::Cookies},
        {"history", MenuItem::History, Dialog::History},
        {"alerts", MenuItem::Prefs, Dialog::Alerts},
        {"log", MenuItem::List, Dialog::List},
        {"blocked pop-ups", MenuItem::Blocked, Dialog::Blocked},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        parts().Presenter().OnMenuCommand(c.item);
        Pump();
        const HWND dialog = parts().FindDialog(c.dialog);
        ASSERT_NE(dialog, nullptr);
        ExpectEverythingFits(dialog, GetParam());
        ExpectTabReachesEveryControl(dialog);
        Press(VK_ESCAPE);
        EXPECT_FALSE(::IsWindow(dialog)) << "Esc closes it";
    }
}

TEST_P(WindowsTest, WithPoliciesSetTheMainWindowAndThePoliciesWindowFitAndTakeTheKeyboard) {
    app_.reset();
    Pump();
    const wchar_t* key = L"Software\\Policies\\Fendrel\\Zemla Pop-Ups";
    const std::pair<const wchar_t*, DWORD> values[] = {
        {L"PlaySound", 0}, {L"AskBeforeBlocking", 1}, {L"RunOnStart", 1}, {L"AllowDeactivate", 0}};
    for (const auto& [name, value] : values) {
        ASSERT_EQ(::RegSetKeyValueW(HKEY_LOCAL_MACHINE, key, name, REG_DWORD, &value, sizeof value), ERROR_SUCCESS);
    }
    const std::wstring list = std::wstring(key) + L"\\PopupsBlockedForUrls";
    for (const auto& [name, pattern] : {std::pair{L"1", L"[*.]ads.example"}, std::pair{L"2", L"http://bad host/"}}) {
        ASSERT_EQ(::RegSetKeyValueW(HKEY_LOCAL_MACHINE, list.c_str(), name, REG_SZ, pattern,
                                    static_cast<DWORD>((wcslen(pattern) + 1) * sizeof(wchar_t))),
                  ERROR_SUCCESS);
    }
    StartApp();
    parts().Presenter().OnMenuCommand(MenuItem::MainScreen);
    Pump();
    ExpectEverythingFits(Main(), GetParam());
    ExpectTabReachesEveryControl(Main());

    PressAlt(L'p');
    const HWND dialog = parts().FindDialog(Dialog::Policies);
    ASSERT_NE(dialog, nullptr) << "Alt+P opens it";
    EXPECT_EQ(ListView_GetItemCount(::GetDlgItem(dialog, win::PoliciesId::List)), 6);
    ExpectEverythingFits(dialog, GetParam());
    ExpectTabReachesEveryControl(dialog);
    Press(VK_ESCAPE);
    EXPECT_FALSE(::IsWindow(dialog)) << "Esc closes it";
}

TEST_P(WindowsTest, TellAFriendMnemonicsFocusTheirBoxes) {
    parts().Presenter().OnMenuCommand(MenuItem::Friend);
    Pump();
    const HWND dialog = parts().FindDialog(Dialog::TellAFriend);
    ASSERT_NE(dialog, nullptr);
    PressAlt(L'e');
    EXPECT_EQ(::GetFocus(), ::GetDlgItem(dialog, win::FriendId::FirstText + 2)) << ::GetDlgCtrlID(::GetFocus());
    PressAlt(L'n');
    EXPECT_EQ(::GetFocus(), ::GetDlgItem(dialog, win::FriendId::FirstText));
}

TEST_P(WindowsTest, ThePromptFitsAndEnterBlocks) {
    parts().Presenter().SetWebUrl(
        "http://www.example-news-site.example/articles/2026/12/13/a-very-long-address-that-wraps?id=12345");
    bool shown = false;
    parts().Prompt().onShown = [&](HWND prompt) {
        shown = true;
        ExpectEverythingFits(prompt, GetParam());
        EXPECT_EQ(::GetFocus(), ::GetDlgItem(prompt, win::PromptId::Block));
        EXPECT_EQ(win::Narrow(Text(::GetDlgItem(prompt, win::PromptId::Address))),
                  parts().Presenter().WebUrl())
            << "a screen reader can read the address out";
        ExpectTabReachesEveryControl(prompt);
        // Space ticks the box, Enter answers with the default: Block.
        ::SetFocus(::GetDlgItem(prompt, win::PromptId::Remember));
        Press(VK_SPACE);
        Press(VK_RETURN);
    };
    parts().Presenter().ShowPrompt();
    EXPECT_TRUE(shown);
    EXPECT_EQ(parts().Store().ReadRule(
                  "http://www.example-news-site.example/articles/2026/12/13/a-very-long-address-that-wraps?id=12345"),
              "002");
}

INSTANTIATE_TEST_SUITE_P(Dpi, WindowsTest, ::testing::Values(96, 144),
                         [](const auto& info) { return "at" + std::to_string(info.param); });

}  // namespace
}  // namespace zemla::test

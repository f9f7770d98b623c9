// The Blocked Pop-Ups window in the real program: fed by real decisions,
// driven through its controls, kept across a restart.
#include <gtest/gtest.h>
#include <windows.h>
#include <commctrl.h>

#include "app_fixture.h"
#include "lists/win32/blocked_dialog.h"
#include "store/win32/win_registry.h"

namespace zemla::test {
namespace {

namespace BlockedId = win::BlockedId;

// Returns the clipboard's Unicode text, or an empty string when the clipboard cannot be opened or
// holds no Unicode text, so a failed copy shows up as a mismatch rather than a crash.
std::wstring ClipboardText() {
    std::wstring text;
    if (!::OpenClipboard(nullptr)) return text;
    if (const HANDLE data = ::GetClipboardData(CF_UNICODETEXT)) {
        if (const auto* chars = static_cast<const wchar_t*>(::GlobalLock(data))) {
            // The text is copied out before GlobalUnlock because the locked pointer is only valid
            // while the lock is held.
            text = chars;
            ::GlobalUnlock(data);
        }
    }
    ::CloseClipboard();
    return text;
}

class BlockedDialogTest : public AppTest {
protected:
    void SetUp() override {
        AppTest::SetUp();
        AddBrowser("http://shop.example/cart");
        StartApp();
    }
    // Clicks the main window's Blocked button and pumps messages so the dialog can be created; the
    // result is null when no Blocked dialog is found.
    HWND OpenFromMainWindow() {
        ::SendDlgItemMessageW(Main(), win::MainId::Blocked, BM_CLICK, 0, 0);
        Pump();
        return parts().FindDialog(Dialog::Blocked);
    }
};

TEST_F(BlockedDialogTest, ABlockIsListedAndItsWindowOpenedOnceFromTheRecord) {
    // One pop-up is reported twice, through NewWindow3 and then NewWindow2; true means cancelled,
    // and both reports must give one row.
    EXPECT_TRUE(RequestNewWindow3(L"http://ads.example/offer"));
    EXPECT_TRUE(RequestNewWindow()) << "its NewWindow2: the same verdict";
    Pump(500);  // the record is written a moment after the answer

    const HWND dialog = OpenFromMainWindow();
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(Text(dialog), L"Blocked Pop-Ups");
    const HWND list = ::GetDlgItem(dialog, BlockedId::List);
    ASSERT_EQ(::SendMessageW(list, LVM_GETITEMCOUNT, 0, 0), 1) << "one request, one row";
    // Columns run page, destination, program, rule; column 0 only has to be non-empty.
    EXPECT_EQ(RowText(list, 0, 1), L"http://shop.example/cart");
    EXPECT_EQ(RowText(list, 0, 2), L"http://ads.example/offer");
    EXPECT_EQ(RowText(list, 0, 3), L"Internet Explorer") << "the program column";
    EXPECT_EQ(RowText(list, 0, 4), L"default");
    EXPECT_FALSE(RowText(list, 0, 0).empty());
    // Open once stays disabled until a row is selected.
    EXPECT_FALSE(::IsWindowEnabled(::GetDlgItem(dialog, BlockedId::OpenOnce)));

    SelectRow(list, 0);
    ASSERT_TRUE(::IsWindowEnabled(::GetDlgItem(dialog, BlockedId::OpenOnce)));
    // The browser asks for the window while it handles the program's Navigate2.
    std::optional<bool> cancelled;
    // The hook runs while the program asks the browser to open the address, so the NewWindow3 it
    // raises is judged while the one-time pass is in force.
    browser_->onOpen = [&](const std::string& url) { cancelled = RequestNewWindow3(win::Widen(url).c_str()); };
    ::SendDlgItemMessageW(dialog, BlockedId::OpenOnce, BM_CLICK, 0, 0);
    // The hook captures the local cancelled by reference, so it is removed before that variable
    // goes out of scope.
    browser_->onOpen = nullptr;
    EXPECT_EQ(browser_->opened, std::vector<std::string>{"http://ads.example/offer"})
        << "asked of the page's own browser, in a new window";
    EXPECT_EQ(cancelled, std::optional<bool>(false)) << "that window is let through once";
    // The pass is used up by that single request, so the same address is blocked again.
    EXPECT_TRUE(RequestNewWindow3(L"http://ads.example/offer")) << "and only once";

    ::SendDlgItemMessageW(dialog, BlockedId::Copy, BM_CLICK, 0, 0);
    EXPECT_EQ(ClipboardText(), L"http://ads.example/offer");
    ::SendDlgItemMessageW(dialog, BlockedId::AllowSite, BM_CLICK, 0, 0);
    // The rule is stored for the page's host, shop.example, not for the destination's host.
    EXPECT_EQ(parts().Store().ReadSiteRule("shop.example"), "001");
    EXPECT_FALSE(RequestNewWindow3(L"http://ads.example/again")) << "the site's rule now lets it through";
}

// A row of the record is outside input: anything running as the user can
// write one. Its address goes to the page's browser only when it is a web
// address, and then in its canonical form; otherwise the window says why.
TEST_F(BlockedDialogTest, OnlyAWebAddressIsOpenedAndARefusedRowSaysWhy) {
    struct Case {
        const char* name;
        const char* destination;
        const char* opened;   // what the page's browser is asked for; empty: nothing
        const wchar_t* line;  // the line under the buttons once the row is chosen
    };
    const Case cases[] = {
        {"a web address, canonical", "HTTP://Ads.Example:80/a/../offer", "http://ads.example/offer", L""},
        {"a file on a share", "file://server/share/x.hta", "",
         L"Open once: Only web addresses (http or https) are opened."},
        {"a local file", "file:///C:/Windows/x.hta", "", L"Open once: Only web addresses (http or https) are opened."},
        {"a script", "javascript:alert(1)", "", L"Open once: Only web addresses (http or https) are opened."},
        {"a quote that would end an argument", "http://ads.example/\" -x", "",
         L"Open once: The address holds a quote, a space or a control character."},
        {"a port past the last", "http://ads.example:99999/", "", L"Open once: The address is not a valid web address."},
    };
    win::WinRegistry registry;
    // For each case, the destination is first handed straight to the opener, then stored as the
    // record's only row and chosen in the dialog.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        browser_->opened.clear();
        parts().Opener().OpenOnce("http://shop.example/cart", c.destination);
        // An empty opened string means the browser must be asked for nothing at all.
        EXPECT_EQ(browser_->opened, *c.opened ? std::vector<std::string>{c.opened} : std::vector<std::string>{});

        // Clear then Add leaves exactly one row, so row 0 is this case's destination.
        BlockedHistory(registry).Clear();
        BlockedHistory(registry).Add({{1765600000, "http://shop.example/cart", c.destination, "default"}});
        const HWND dialog = OpenFromMainWindow();
        ASSERT_NE(dialog, nullptr);
        SelectRow(::GetDlgItem(dialog, BlockedId::List), 0);
        EXPECT_EQ(Text(::GetDlgItem(dialog, BlockedId::OpenProblem)), c.line);
        // Open once is enabled exactly when the problem line is empty; for example,
        // javascript:alert(1) gives the web-address message and a disabled button.
        EXPECT_EQ(::IsWindowEnabled(::GetDlgItem(dialog, BlockedId::OpenOnce)) != FALSE, !*c.line);
        ::SendMessageW(dialog, WM_CLOSE, 0, 0);
        Pump();
    }
}

TEST_F(BlockedDialogTest, TheRecordSurvivesARestartAndClearEmptiesIt) {
    EXPECT_TRUE(RequestNewWindow());
    Pump(500);
    // Destroying app_ ends the program, so the row seen after StartApp must have been read back
    // from storage.
    app_.reset();  // the program ends
    Pump();
    StartApp();
    const HWND dialog = OpenFromMainWindow();
    ASSERT_NE(dialog, nullptr);
    const HWND list = ::GetDlgItem(dialog, BlockedId::List);
    ASSERT_EQ(::SendMessageW(list, LVM_GETITEMCOUNT, 0, 0), 1);
    // NewWindow2 carries no destination, so the row shows (not known) in that column.
    EXPECT_EQ(RowText(list, 0, 2), L"(not known)") << "NewWindow2 alone does not say";
    // Queues a yes answer for the prompt Clear raises before it empties the record.
    messages_.answers = {true};
    ::SendDlgItemMessageW(dialog, BlockedId::Clear, BM_CLICK, 0, 0);
    EXPECT_EQ(::SendMessageW(list, LVM_GETITEMCOUNT, 0, 0), 0);
    win::WinRegistry registry;
    // A fresh read of the store shows that Clear emptied the stored record, not only the list
    // view.
    EXPECT_TRUE(BlockedHistory{registry}.Load().empty());
}

}  // namespace
}  // namespace zemla::test

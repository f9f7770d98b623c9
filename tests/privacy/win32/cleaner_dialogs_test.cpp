// The two cleaner windows in the real program: real cookie files in a
// folder of the test's own, and the history over the tests' own store.
#include <gtest/gtest.h>
#include <windows.h>
#include <commctrl.h>

#include <filesystem>
#include <fstream>

#include "app_fixture.h"
#include "fake_url_history.h"
#include "platform/win32/wide.h"
#include "privacy/win32/cleaner_dialogs.h"
#include "privacy/win32/url_history.h"
#include "privacy/win32/win_cookie_files.h"
#include "win_test_support.h"

namespace zemla::test {
namespace {

using win::ComPtr;

class CleanerWindowsTest : public AppTest {
protected:
    HWND Open(MenuItem item, Dialog dialog) {
        parts().Presenter().OnMenuCommand(item);
        Pump(300);  // a tick of the total's timer
        return parts().FindDialog(dialog);
    }
    // The program with its history cleaner over `store`.
    void StartWithHistory(const ComPtr<FakeStore>& store) {
        win::AppOptions options;
        // Each time the program opens its history, this wraps the same FakeStore in a new
        // CURLHistory inside a UrlHistorySource.
        options.openHistory = [store] {
            return std::make_unique<win::UrlHistorySource>(
                std::make_unique<win::CURLHistory>(ComPtr<IUrlHistoryStg2>(store.get())));
        };
        StartApp(options);
    }
};

TEST_F(CleanerWindowsTest, DeletesRealCookieFilesIncludingReadOnlyOnesButNotFolders) {
    namespace fs = std::filesystem;
    wchar_t temp[MAX_PATH];
    ::GetTempPathW(MAX_PATH, temp);
    const fs::path dir = fs::path(temp) / L"zemla-cookies";
    ::SetFileAttributesW((dir / L"c.txt").c_str(), FILE_ATTRIBUTE_NORMAL);  // left by a broken run
    // Rebuilds the folder from nothing: three plain files, an index.dat and a file in a subfolder,
    // of which only a.txt, b.txt and c.txt are expected as cookies.
    fs::remove_all(dir);
    fs::create_directories(dir / L"sub");
    for (const wchar_t* name : {L"a.txt", L"b.txt", L"c.txt", L"index.dat", L"sub\\keep.txt"}) {
        std::ofstream(dir / name) << "cookie";
    }
    ::SetFileAttributesW((dir / L"c.txt").c_str(), FILE_ATTRIBUTE_READONLY);

    // Opens or creates the per-user Shell Folders key; saved and hadValue keep any existing
    // Cookies value so it can be restored afterwards.
    HKEY folders = nullptr;
    ::RegCreateKeyExW(HKEY_CURRENT_USER, L"Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\Shell Folders",
                      0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &folders, nullptr);
    wchar_t saved[MAX_PATH * 2] = {};
    // A size in bytes, which RegQueryValueExW overwrites with the stored value's length; that
    // length is reused when the value is written back.
    DWORD savedSize = sizeof saved;
    const bool hadValue = ::RegQueryValueExW(folders, L"Cookies", nullptr, nullptr,
                                             reinterpret_cast<BYTE*>(saved), &savedSize) == ERROR_SUCCESS;
    // The written size counts the terminating null, in bytes: (value.size() + 1) wide characters
    // times sizeof(wchar_t).
    const std::wstring value = dir.wstring();
    ::RegSetValueExW(folders, L"Cookies", 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()),
                     static_cast<DWORD>((value.size() + 1) * sizeof(wchar_t)));

    // The real files, with the folder from the "Shell Folders" value: the
    // system's own cookie folder is not the test's.
    struct ShellFoldersValueOnly : ICookieFiles {
        win::WinCookieFiles real;
        // With no known folder, only the registry value set above can supply the cookie folder.
        std::optional<std::string> KnownFolder() override { return std::nullopt; }
        // Everything else forwards to a real WinCookieFiles, so resolving, listing and deleting
        // all touch the disk.
        FolderFacts Resolve(const std::string& p) override { return real.Resolve(p); }
        std::vector<std::string> ListFiles(const std::string& f) override { return real.ListFiles(f); }
        DeleteOutcome Delete(const std::string& f, const std::string& n) override { return real.Delete(f, n); }
        void MakeNormal(const std::string& f, const std::string& n) override { real.MakeNormal(f, n); }
        void Release() override { real.Release(); }
    } files;
    win::AppOptions options;
    options.cookies = &files;
    StartApp(options);
    const HWND dialog = Open(MenuItem::Cookies, Dialog::Cookies);
    ASSERT_NE(dialog, nullptr);
    const HWND list = ::GetDlgItem(dialog, win::CleanerId::List);
    EXPECT_EQ(::SendMessageW(list, LVM_GETITEMCOUNT, 0, 0), 3);
    EXPECT_EQ(Text(::GetDlgItem(dialog, win::CleanerId::Total)), L"Total number of cookies: 3");
    EXPECT_EQ(Text(::GetDlgItem(dialog, win::CleanerId::Folder)), value);

    ::SendDlgItemMessageW(dialog, win::CleanerId::SelectAll, BM_CLICK, 0, 0);
    // One queued yes answers the delete confirmation.
    messages_.answers = {true};
    ::SendDlgItemMessageW(dialog, win::CleanerId::Delete, BM_CLICK, 0, 0);
    // The files go on a worker; the list is updated once when it is done.
    EXPECT_TRUE(PumpUntil([&] { return ::SendMessageW(list, LVM_GETITEMCOUNT, 0, 0) == 0; }));
    EXPECT_FALSE(fs::exists(dir / L"a.txt"));
    EXPECT_FALSE(fs::exists(dir / L"c.txt")) << "read-only: deleted after its mark is cleared";
    // index.dat was never listed, so it is left in place.
    EXPECT_TRUE(fs::exists(dir / L"index.dat"));
    // Subfolders and their files are not treated as cookies.
    EXPECT_TRUE(fs::exists(dir / L"sub" / L"keep.txt"));
    // The total is refreshed on its timer, so messages are pumped before it is read.
    Pump(300);
    EXPECT_EQ(Text(::GetDlgItem(dialog, win::CleanerId::Total)), L"Total number of cookies: 0");

    // Restores the registry exactly as found: the old value if there was one, otherwise no value
    // at all.
    if (hadValue) {
        ::RegSetValueExW(folders, L"Cookies", 0, REG_SZ, reinterpret_cast<const BYTE*>(saved), savedSize);
    } else {
        ::RegDeleteValueW(folders, L"Cookies");
    }
    ::RegCloseKey(folders);
    fs::remove_all(dir);
}

TEST_F(CleanerWindowsTest, HistoryWindowListsAndClearsTheStore) {
    win::ComApartment com;
    auto store = ComPtr<FakeStore>::Attach(new FakeStore);
    // Two entries, the second with no title; both should still be listed.
    store->entries = {{L"http://a.example/", L"Alpha", {}}, {L"http://b.example/", std::nullopt, {}}};
    StartWithHistory(store);
    const HWND dialog = Open(MenuItem::History, Dialog::History);
    ASSERT_NE(dialog, nullptr);
    const HWND list = ::GetDlgItem(dialog, win::CleanerId::List);
    EXPECT_EQ(::SendMessageW(list, LVM_GETITEMCOUNT, 0, 0), 2);
    EXPECT_EQ(Text(::GetDlgItem(dialog, win::CleanerId::Total)), L"Total number of history URLs: 2");
    messages_.answers = {true};
    ::SendDlgItemMessageW(dialog, win::CleanerId::Delete, BM_CLICK, 0, 0);
    // Clearing history is checked with no pumping, so the list is already empty when BM_CLICK
    // returns.
    EXPECT_EQ(::SendMessageW(list, LVM_GETITEMCOUNT, 0, 0), 0);
    EXPECT_TRUE(store->entries.empty());
}

TEST_F(CleanerWindowsTest, HistoryWindowOpensWithANoticeWhenTheStoreFails) {
    win::ComApartment com;
    auto store = ComPtr<FakeStore>::Attach(new FakeStore);
    // Enumeration fails, yet the window still opens, with the notice shown and a zero total.
    store->failEnum = true;
    StartWithHistory(store);
    const HWND dialog = Open(MenuItem::History, Dialog::History);
    ASSERT_NE(dialog, nullptr);
    const HWND notice = ::GetDlgItem(dialog, win::CleanerId::Notice);
    EXPECT_TRUE(::IsWindowVisible(notice));
    EXPECT_EQ(Text(notice), win::Widen(kHistoryUnavailable));
    EXPECT_EQ(Text(::GetDlgItem(dialog, win::CleanerId::Total)), L"Total number of history URLs: 0");

    // And the browser's own store, which Wine cannot enumerate, does the same.
    parts().Dialogs().CloseAll();
    Pump();
    auto real = win::OpenBrowserHistory();
    EXPECT_EQ(real, nullptr);
}

}  // namespace
}  // namespace zemla::test

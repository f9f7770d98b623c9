// The history collection against a small in-process store of the test's
// own (Wine's history store answers E_NOTIMPL), and the two cleaner windows.
#include <gtest/gtest.h>
#include <windows.h>
#include <commctrl.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>

#include "app_fixture.h"
#include "platform/win32/wide.h"
#include "privacy/win32/cleaner_dialogs.h"
#include "privacy/win32/url_history.h"
#include "shell/win32/app.h"
#include "win_test_support.h"

namespace zemla::test {
namespace {

using win::ComPtr;

struct Entry {
    std::wstring url;
    std::optional<std::wstring> title;
    FILETIME visited{};
};

// The texts the store has handed out and nobody has freed yet; a free of
// anything else is a double free. Addresses are reused after a free, so
// the books are kept as they happen.
std::set<void*> g_live;
int g_handedOut = 0, g_freed = 0, g_badFrees = 0;
void CountingFree(void* p) {
    ++g_freed;
    if (!g_live.erase(p)) ++g_badFrees;
    ::CoTaskMemFree(p);
}

wchar_t* Dup(const std::wstring& s) {
    auto* p = static_cast<wchar_t*>(::CoTaskMemAlloc((s.size() + 1) * sizeof(wchar_t)));
    std::copy(s.c_str(), s.c_str() + s.size() + 1, p);
    g_live.insert(p);
    ++g_handedOut;
    return p;
}

template <typename Base>
class Unknown : public Base {
public:
    virtual ~Unknown() = default;
    ULONG STDMETHODCALLTYPE AddRef() override { return ++refs_; }
    ULONG STDMETHODCALLTYPE Release() override {
        const ULONG left = --refs_;
        if (!left) delete this;
        return left;
    }
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** out) override {
        if (riid == IID_IUnknown || riid == __uuidof(Base) || Also(riid)) {
            *out = this;
            AddRef();
            return S_OK;
        }
        *out = nullptr;
        return E_NOINTERFACE;
    }

protected:
    virtual bool Also(REFIID) { return false; }

private:
    std::atomic<ULONG> refs_{1};
};

class FakeEnum final : public Unknown<IEnumSTATURL> {
public:
    FakeEnum(std::vector<Entry> entries, bool failNext) : entries_(std::move(entries)), failNext_(failNext) {}
    HRESULT STDMETHODCALLTYPE Next(ULONG, LPSTATURL out, ULONG* fetched) override {
        if (failNext_ && at_ == 1) return E_FAIL;
        while (at_ < entries_.size() && !filter_.empty() && entries_[at_].url.rfind(filter_, 0) != 0) ++at_;
        if (at_ >= entries_.size()) {
            *fetched = 0;
            return S_FALSE;
        }
        const Entry& e = entries_[at_++];
        out->pwcsUrl = Dup(e.url);
        out->pwcsTitle = e.title ? Dup(*e.title) : nullptr;
        out->ftLastVisited = e.visited;
        out->ftLastUpdated = e.visited;
        out->ftExpires = e.visited;
        out->dwFlags = 0;
        *fetched = 1;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE Skip(ULONG) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE Reset() override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE Clone(IEnumSTATURL**) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE SetFilter(LPCOLESTR filter, DWORD) override {
        filter_ = filter ? filter : L"";
        return S_OK;
    }

private:
    std::vector<Entry> entries_;
    bool failNext_;
    std::size_t at_ = 0;
    std::wstring filter_;
};

class FakeStore final : public Unknown<IUrlHistoryStg2> {
public:
    std::vector<Entry> entries;
    std::vector<std::wstring> deleted;
    bool failEnum = false, failNext = false;

    HRESULT STDMETHODCALLTYPE AddUrl(LPCOLESTR url, LPCOLESTR title, DWORD) override {
        entries.push_back({url, std::wstring(title), {}});
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE DeleteUrl(LPCOLESTR url, DWORD) override {
        deleted.push_back(url);
        std::erase_if(entries, [&](const Entry& e) { return e.url == url; });
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE QueryUrl(LPCOLESTR, DWORD, LPSTATURL) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE BindToObject(LPCOLESTR, REFIID, void**) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE EnumUrls(IEnumSTATURL** out) override {
        if (failEnum) return E_NOTIMPL;
        *out = new FakeEnum(entries, failNext);
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE AddUrlAndNotify(LPCOLESTR, LPCOLESTR, DWORD, WINBOOL, IOleCommandTarget*,
                                              IUnknown*) override {
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE ClearHistory() override {
        entries.clear();
        return S_OK;
    }

protected:
    bool Also(REFIID riid) override { return riid == __uuidof(IUrlHistoryStg); }
};

FILETIME Utc(WORD year, WORD month, WORD day) {
    SYSTEMTIME st{};
    st.wYear = year;
    st.wMonth = month;
    st.wDay = day;
    st.wHour = 12;
    FILETIME ft{};
    ::SystemTimeToFileTime(&st, &ft);
    return ft;
}

class UrlHistoryTest : public ::testing::Test {
protected:
    void SetUp() override {
        g_live.clear();
        g_handedOut = g_freed = g_badFrees = 0;
        store_ = ComPtr<FakeStore>::Attach(new FakeStore);
        store_->entries = {{L"http://a.example/", L"Alpha", Utc(2026, 1, 2)},
                           {L"http://b.example/", std::nullopt, Utc(2026, 3, 4)},
                           {L"https://c.example/", L"Gamma", Utc(2026, 5, 6)}};
    }
    std::unique_ptr<win::CURLHistory> Open() {
        return std::make_unique<win::CURLHistory>(ComPtr<IUrlHistoryStg2>(store_.get()), &CountingFree);
    }
    win::ComApartment com_;
    ComPtr<FakeStore> store_;
};

TEST_F(UrlHistoryTest, EnumeratesInOrderWithNullTitlesAndStableDates) {
    auto history = Open();
    ASSERT_EQ(history->Count(), 3);
    EXPECT_EQ(history->Item(1)->URL(), "http://a.example/");
    EXPECT_EQ(history->Item(1)->Title(), "Alpha");
    EXPECT_EQ(history->Item(2)->Title(), "") << "a null title reads as empty";
    EXPECT_EQ(history->Item(2)->URL(), "http://b.example/");
    const double first = history->Item(3)->LastVisited();
    EXPECT_EQ(history->Item(3)->LastVisited(), first);
    EXPECT_NEAR(first, 46148.5, 1.0) << "6 May 2026, in local time";
    std::vector<std::string> urls;
    for (const auto& item : *history) urls.push_back(item->URL());
    EXPECT_EQ(urls.size(), 3u);
    EXPECT_THROW(history->Item(4), HistoryError);
    EXPECT_THROW(history->Item(0), HistoryError);
}

TEST_F(UrlHistoryTest, FilterAddRemoveAndClear) {
    auto history = Open();
    history->Refresh(std::string("http://"));
    EXPECT_EQ(history->Count(), 2);
    history->Refresh();
    EXPECT_EQ(history->Count(), 3);

    history->AddURL("http://new.example/", "New", 0);
    EXPECT_EQ(history->Count(), 3) << "no refresh until asked";

    history->Refresh();
    history->Remove(1);
    EXPECT_EQ(store_->deleted, std::vector<std::wstring>{L"http://a.example/"});
    ASSERT_EQ(history->Count(), 3);
    EXPECT_EQ(history->Item(1)->URL(), "http://b.example/");
    EXPECT_EQ(history->Item(2)->URL(), "https://c.example/");

    history->Clear();
    EXPECT_EQ(history->Count(), 0);
}

TEST_F(UrlHistoryTest, EveryTextIsFreedExactlyOnce) {
    {
        auto history = Open();
        auto kept = history->Item(1);  // a caller may hold an item past a refresh
        history->Refresh();
        history->Remove(2);
        EXPECT_EQ(kept->URL(), "http://a.example/");
    }
    EXPECT_EQ(g_handedOut, 10) << "two enumerations of three, one null title each";
    EXPECT_EQ(g_freed, g_handedOut);
    EXPECT_EQ(g_badFrees, 0);
    EXPECT_TRUE(g_live.empty());
}

TEST_F(UrlHistoryTest, FailuresReachTheCaller) {
    store_->failNext = true;
    EXPECT_THROW(Open(), HistoryError);
    store_->failNext = false;
    auto history = Open();
    store_->failEnum = true;
    EXPECT_THROW(history->Refresh(), HistoryError);
    history.reset();
    EXPECT_TRUE(g_live.empty()) << "what was fetched before a failure is freed too";
    EXPECT_EQ(g_badFrees, 0);
}

class CleanerWindowsTest : public AppTest {
protected:
    HWND Open(MenuItem item, Dialog dialog) {
        app_->Presenter().OnMenuCommand(item);
        Pump(300);  // a tick of the total's timer
        return app_->OpenDialogs().Find(dialog);
    }
    // The program with its history cleaner over `store`.
    void StartWithHistory(const ComPtr<FakeStore>& store) {
        win::AppOptions options;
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
    fs::remove_all(dir);
    fs::create_directories(dir / L"sub");
    for (const wchar_t* name : {L"a.txt", L"b.txt", L"c.txt", L"index.dat", L"sub\\keep.txt"}) {
        std::ofstream(dir / name) << "cookie";
    }
    ::SetFileAttributesW((dir / L"c.txt").c_str(), FILE_ATTRIBUTE_READONLY);

    HKEY folders = nullptr;
    ::RegCreateKeyExW(HKEY_CURRENT_USER, L"Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\Shell Folders",
                      0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &folders, nullptr);
    wchar_t saved[MAX_PATH * 2] = {};
    DWORD savedSize = sizeof saved;
    const bool hadValue = ::RegQueryValueExW(folders, L"Cookies", nullptr, nullptr,
                                             reinterpret_cast<BYTE*>(saved), &savedSize) == ERROR_SUCCESS;
    const std::wstring value = dir.wstring();
    ::RegSetValueExW(folders, L"Cookies", 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()),
                     static_cast<DWORD>((value.size() + 1) * sizeof(wchar_t)));

    StartApp();
    const HWND dialog = Open(MenuItem::Cookies, Dialog::Cookies);
    ASSERT_NE(dialog, nullptr);
    const HWND list = ::GetDlgItem(dialog, win::CleanerId::List);
    EXPECT_EQ(::SendMessageW(list, LVM_GETITEMCOUNT, 0, 0), 3);
    EXPECT_EQ(Text(::GetDlgItem(dialog, win::CleanerId::Total)), L"Total number of cookies: 3");
    EXPECT_EQ(Text(::GetDlgItem(dialog, win::CleanerId::Folder)), value);

    ::SendDlgItemMessageW(dialog, win::CleanerId::SelectAll, BM_CLICK, 0, 0);
    messages_.answers = {true};
    ::SendDlgItemMessageW(dialog, win::CleanerId::Delete, BM_CLICK, 0, 0);
    EXPECT_EQ(::SendMessageW(list, LVM_GETITEMCOUNT, 0, 0), 0);
    EXPECT_FALSE(fs::exists(dir / L"a.txt"));
    EXPECT_FALSE(fs::exists(dir / L"c.txt")) << "read-only: deleted after its mark is cleared";
    EXPECT_TRUE(fs::exists(dir / L"index.dat"));
    EXPECT_TRUE(fs::exists(dir / L"sub" / L"keep.txt"));
    Pump(300);
    EXPECT_EQ(Text(::GetDlgItem(dialog, win::CleanerId::Total)), L"Total number of cookies: 0");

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
    store->entries = {{L"http://a.example/", L"Alpha", {}}, {L"http://b.example/", std::nullopt, {}}};
    StartWithHistory(store);
    const HWND dialog = Open(MenuItem::History, Dialog::History);
    ASSERT_NE(dialog, nullptr);
    const HWND list = ::GetDlgItem(dialog, win::CleanerId::List);
    EXPECT_EQ(::SendMessageW(list, LVM_GETITEMCOUNT, 0, 0), 2);
    EXPECT_EQ(Text(::GetDlgItem(dialog, win::CleanerId::Total)), L"Total number of history URLs: 2");
    messages_.answers = {true};
    ::SendDlgItemMessageW(dialog, win::CleanerId::Delete, BM_CLICK, 0, 0);
    EXPECT_EQ(::SendMessageW(list, LVM_GETITEMCOUNT, 0, 0), 0);
    EXPECT_TRUE(store->entries.empty());
}

TEST_F(CleanerWindowsTest, HistoryWindowOpensWithANoticeWhenTheStoreFails) {
    win::ComApartment com;
    auto store = ComPtr<FakeStore>::Attach(new FakeStore);
    store->failEnum = true;
    StartWithHistory(store);
    const HWND dialog = Open(MenuItem::History, Dialog::History);
    ASSERT_NE(dialog, nullptr);
    const HWND notice = ::GetDlgItem(dialog, win::CleanerId::Notice);
    EXPECT_TRUE(::IsWindowVisible(notice));
    EXPECT_EQ(Text(notice), win::Widen(kHistoryUnavailable));
    EXPECT_EQ(Text(::GetDlgItem(dialog, win::CleanerId::Total)), L"Total number of history URLs: 0");

    // And the browser's own store, which Wine cannot enumerate, does the same.
    app_->OpenDialogs().CloseAll();
    Pump();
    auto real = win::OpenBrowserHistory();
    EXPECT_EQ(real, nullptr);
}

}  // namespace
}  // namespace zemla::test

#pragma once
// A small in-process URL history store of the tests' own: Wine's history
// store answers E_NOTIMPL. It counts the texts it hands out, so a test can
// tell that each is freed exactly once.
#include <windows.h>
#include <urlhist.h>

#include <atomic>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "com_object.h"
#include "platform/win32/com.h"

namespace zemla::test {

struct Entry {
    std::wstring url;
    std::optional<std::wstring> title;
    FILETIME visited{};
};

// The texts the store has handed out and nobody has freed yet; a free of
// anything else is a double free. Addresses are reused after a free, so
// the books are kept as they happen.
inline std::set<void*> g_live;
inline int g_handedOut = 0, g_freed = 0, g_badFrees = 0;
inline void CountingFree(void* p) {
    ++g_freed;
    if (!g_live.erase(p)) ++g_badFrees;
    ::CoTaskMemFree(p);
}

inline wchar_t* Dup(const std::wstring& s) {
    auto* p = static_cast<wchar_t*>(::CoTaskMemAlloc((s.size() + 1) * sizeof(wchar_t)));
    std::copy(s.c_str(), s.c_str() + s.size() + 1, p);
    g_live.insert(p);
    ++g_handedOut;
    return p;
}

class FakeEnum final : public ComObject<IEnumSTATURL> {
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

class FakeStore final : public ComObject<IUrlHistoryStg2> {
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
    void* Also(REFIID riid) override {
        return riid == __uuidof(IUrlHistoryStg) ? static_cast<IUrlHistoryStg2*>(this) : nullptr;
    }
};

inline FILETIME Utc(WORD year, WORD month, WORD day) {
    SYSTEMTIME st{};
    st.wYear = year;
    st.wMonth = month;
    st.wDay = day;
    st.wHour = 12;
    FILETIME ft{};
    ::SystemTimeToFileTime(&st, &ft);
    return ft;
}

}  // namespace zemla::test

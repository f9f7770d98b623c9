#include "privacy/win32/url_history.h"

#include "platform/win32/wide.h"

namespace zemla::win {
namespace {

// CUrlHistory; MinGW's import libraries do not define it.
constexpr CLSID kUrlHistory = {0x3C374A40, 0xBAE4, 0x11CF, {0xBF, 0x7D, 0x00, 0xAA, 0x00, 0x69, 0x46, 0xEE}};

void Check(HRESULT hr, const char* what) {
    if (FAILED(hr)) throw HistoryError(what, static_cast<long>(hr));
}

}  // namespace

URLHistoryItem::~URLHistoryItem() {
    if (rec_.pwcsTitle) free_(rec_.pwcsTitle);
    if (rec_.pwcsUrl) free_(rec_.pwcsUrl);
}

void URLHistoryItem::AttachRecord(const STATURL& record) {
    if (rec_.pwcsTitle) free_(rec_.pwcsTitle);
    if (rec_.pwcsUrl) free_(rec_.pwcsUrl);
    rec_ = record;
}

std::string URLHistoryItem::Copy(const wchar_t* text) {
    if (!text) return {};
    return Narrow(std::wstring_view(text, static_cast<std::size_t>(::lstrlenW(text))));
}

double URLHistoryItem::LocalDate(const FILETIME& utc) {
    FILETIME local{};
    SYSTEMTIME system{};
    double date = 0;
    ::FileTimeToLocalFileTime(&utc, &local);
    ::FileTimeToSystemTime(&local, &system);
    ::SystemTimeToVariantTime(&system, &date);
    return date;
}

CURLHistory::CURLHistory(ComPtr<IUrlHistoryStg2> store, TextFree freeText)
    : store_(std::move(store)), free_(freeText) {
    if (!store_) throw HistoryError("no history store", E_POINTER);
    Refresh();
}

std::unique_ptr<CURLHistory> CURLHistory::Create() {
    ComPtr<IUrlHistoryStg2> store;
    Check(::CoCreateInstance(kUrlHistory, nullptr, CLSCTX_INPROC_SERVER, IID_IUrlHistoryStg2,
                             store.put_void()),
          "CoCreateInstance(CUrlHistory)");
    return std::make_unique<CURLHistory>(std::move(store));
}

void CURLHistory::AddURL(const std::string& url, const std::string& title, std::uint32_t flags) {
    Check(store_->AddUrl(Widen(url).c_str(), Widen(title).c_str(), flags), "AddUrl");
}

void CURLHistory::Clear() {
    Check(store_->ClearHistory(), "ClearHistory");
    Refresh();
}

void CURLHistory::Refresh(const std::optional<std::string>& urlStartsWith, std::uint32_t flags) {
    ComPtr<IEnumSTATURL> entries;
    Check(store_->EnumUrls(entries.put()), "EnumUrls");
    if (!entries) throw HistoryError("EnumUrls", E_POINTER);
    const std::wstring filter = urlStartsWith ? Widen(*urlStartsWith) : std::wstring();
    Check(entries->SetFilter(urlStartsWith ? filter.c_str() : nullptr, flags), "SetFilter");
    items_.clear();
    for (;;) {
        STATURL record{};
        record.cbSize = sizeof record;
        ULONG fetched = 0;
        Check(entries->Next(1, &record, &fetched), "Next");
        if (fetched == 0) break;
        auto item = std::make_shared<URLHistoryItem>(free_);
        item->AttachRecord(record);
        items_.push_back(std::move(item));
    }
}

std::size_t CURLHistory::Position(std::int32_t index) const {
    if (index < 1 || index > Count()) throw HistoryError("index out of range", E_INVALIDARG);
    return static_cast<std::size_t>(index - 1);
}

std::shared_ptr<URLHistoryItem> CURLHistory::Item(std::int32_t index) const {
    return items_[Position(index)];
}

void CURLHistory::Remove(std::int32_t index) {
    const std::size_t at = Position(index);
    Check(store_->DeleteUrl(Widen(items_[at]->URL()).c_str(), 0), "DeleteUrl");
    items_.erase(items_.begin() + static_cast<std::ptrdiff_t>(at));
}

void CURLHistory::DeleteURL(const std::string& url, std::uint32_t flags) {
    Check(store_->DeleteUrl(Widen(url).c_str(), flags), "DeleteUrl");
    Refresh();
}

std::vector<HistoryRow> UrlHistorySource::Rows() {
    std::vector<HistoryRow> rows;
    rows.reserve(static_cast<std::size_t>(history_->Count()));
    for (const auto& item : *history_) rows.push_back(HistoryRow{item->Title(), item->URL()});
    return rows;
}

}  // namespace zemla::win

#pragma once
// The browser's URL history store (IUrlHistoryStg2) as an ordered
// collection of entries. Failures of the store come back as HistoryError.
#include <windows.h>
#include <urlhist.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/win32/com.h"
#include "privacy/privacy.h"

namespace zemla::win {

// How an entry frees the texts the store handed over (CoTaskMemFree).
using TextFree = void(WINAPI*)(void*);

class URLHistoryItem {
public:
    explicit URLHistoryItem(TextFree freeText = &::CoTaskMemFree) : free_(freeText) {}
    ~URLHistoryItem();
    URLHistoryItem(const URLHistoryItem&) = delete;
    URLHistoryItem& operator=(const URLHistoryItem&) = delete;

    // Takes over the record and its two texts.
    void AttachRecord(const STATURL& record);

    // Local times as variant dates (days since 30 December 1899).
    double LastVisited() const { return LocalDate(rec_.ftLastVisited); }
    double Expires() const { return LocalDate(rec_.ftExpires); }
    double LastUpdated() const { return LocalDate(rec_.ftLastUpdated); }
    std::string URL() const { return Copy(rec_.pwcsUrl); }
    std::uint32_t Flags() const { return rec_.dwFlags; }
    std::string Title() const { return Copy(rec_.pwcsTitle); }

private:
    static std::string Copy(const wchar_t* text);
    static double LocalDate(const FILETIME& utc);
    STATURL rec_{};
    TextFree free_;
};

class CURLHistory {
public:
    using Items = std::vector<std::shared_ptr<URLHistoryItem>>;

    // Over an existing store; runs Refresh.
    explicit CURLHistory(ComPtr<IUrlHistoryStg2> store, TextFree freeText = &::CoTaskMemFree);
    // Over the browser's own store.
    static std::unique_ptr<CURLHistory> Create();

    void AddURL(const std::string& url, const std::string& title, std::uint32_t flags);
    std::int32_t Count() const { return static_cast<std::int32_t>(items_.size()); }
    void Clear();
    void Refresh(const std::optional<std::string>& urlStartsWith = std::nullopt,
                 std::uint32_t flags = 0);
    // Positions count from 1.
    std::shared_ptr<URLHistoryItem> Item(std::int32_t index) const;
    void Remove(std::int32_t index);
    void DeleteURL(const std::string& url, std::uint32_t flags);

    Items::const_iterator begin() const { return items_.begin(); }
    Items::const_iterator end() const { return items_.end(); }

private:
    std::size_t Position(std::int32_t index) const;
    ComPtr<IUrlHistoryStg2> store_;
    TextFree free_;
    Items items_;
};

// The cleaner's view of a CURLHistory.
class UrlHistorySource final : public IHistorySource {
public:
    explicit UrlHistorySource(std::unique_ptr<CURLHistory> history) : history_(std::move(history)) {}
    std::vector<HistoryRow> Rows() override;
    void Clear() override { history_->Clear(); }

private:
    std::unique_ptr<CURLHistory> history_;
};

}  // namespace zemla::win

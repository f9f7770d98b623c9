#pragma once
// frmAlerts ("Alert Preferences") and frmList ("Popup Logging List").
#include <memory>

#include "lists/site_lists.h"
#include "lists/win32/rules_files.h"
#include "platform/win32/unique_handle.h"
#include "ui/win32/dialog_host.h"
#include "ui/win32/list_view.h"

namespace zemla::win {

namespace ListId {
inline constexpr int List = 301;
inline constexpr int Allow = 302;
inline constexpr int Block = 303;
inline constexpr int Remove = 304;
inline constexpr int DateLabel = 305;
inline constexpr int TotalLabel = 306;
inline constexpr int Wipe = 307;
inline constexpr int Export = 308;
inline constexpr int Import = 309;
inline constexpr int Note = 310;
inline constexpr int ImportFile = 311;
inline constexpr int ImportBar = 312;
// Posted to Alert Preferences by the import's window when the user cancels.
inline constexpr int CancelImport = 313;
}  // namespace ListId

// "Import Rules": how far the reading and checking of a file has come, with
// Cancel. Its owner waits meanwhile; Cancel, Esc and closing the window are
// handed to the owner, which ends the window.
class ImportProgressWindow final : public DialogWindow {
public:
    explicit ImportProgressWindow(std::wstring file) : file_(std::move(file)) {}
    bool Create(HWND owner) override;
    void SetPercent(unsigned percent);

private:
    LRESULT DialogMessage(UINT msg, WPARAM wp, LPARAM lp) override;
    std::wstring file_;
    HWND owner_ = nullptr;
};

class AlertsDialog final : public DialogWindow, public IAlertsView {
public:
    // `files`: where the rules are exported and imported; null for the
    // common dialogs and the files the user chooses there.
    AlertsDialog(const SiteStore& store, const Policies& policies, IMessageBox& messages, IRulesFiles* files,
                 ListThreads threads)
        : presenter_(*this, {store, policies, messages, files ? *files : ownFiles_, threads}) {}
    bool Create(HWND owner) override;
    const AlertsPresenter& Presenter() const { return presenter_; }
    // The organisation's rules or locks changed while the window is open.
    void PoliciesChanged() { presenter_.PoliciesChanged(); }

    void StartRows(std::size_t rows) override { list_.SetCount(rows); }
    void SetRowCount(std::size_t rows) override { list_.Resize(rows); }
    void RedrawRows(std::size_t first, std::size_t count) override { list_.RedrawRows(first, count); }
    std::optional<std::size_t> SelectedRow() const override { return list_.Selected(); }
    void SelectRow(std::size_t row) override { list_.Select(row); }
    std::size_t TopRow() const override { return list_.TopRow(); }
    void ScrollToTop(std::size_t row) override { list_.ScrollToTop(row); }
    void EnableOptions(bool enabled) override;
    void MarkOption(bool allow) override;
    void EnableRemove(bool enabled) override;
    void SetNote(const std::string& text) override;
    void ShowImportProgress(const std::string& file) override;
    void SetImportProgress(unsigned percent) override;
    void EndImportProgress() override;
    // The import's window while it is open.
    const ImportProgressWindow* ImportProgress() const { return progress_.get(); }

private:
    LRESULT DialogMessage(UINT msg, WPARAM wp, LPARAM lp) override;
    void AfterLayOut() override;
    WinRulesFiles ownFiles_{[this] { return hwnd(); }};
    std::unique_ptr<ImportProgressWindow> progress_;
    AlertsPresenter presenter_;
    VirtualListView list_;
};

class LogListDialog final : public DialogWindow, public ILogListView {
public:
    LogListDialog(const SiteStore& store, IMessageBox& messages, ListThreads threads)
        : presenter_(*this, store, messages, threads) {}
    bool Create(HWND owner) override;
    const LogListPresenter& Presenter() const { return presenter_; }

    void StartRows(std::size_t rows) override { list_.SetCount(rows); }
    void SetRowCount(std::size_t rows) override { list_.Resize(rows); }
    void RedrawRows(std::size_t first, std::size_t count) override { list_.RedrawRows(first, count); }
    void SetDateLabel(const std::string& text) override;
    void SetTotalLabel(const std::string& text) override;

private:
    LRESULT DialogMessage(UINT msg, WPARAM wp, LPARAM lp) override;
    void AfterLayOut() override;
    void SetLabel(int id, const std::string& text);
    LogListPresenter presenter_;
    VirtualListView list_;
};

}  // namespace zemla::win

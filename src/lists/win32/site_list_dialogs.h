#pragma once
// frmAlerts ("Alert Preferences") and frmList ("Popup Logging List").
#include <memory>

#include "lists/site_lists.h"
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
}  // namespace ListId

class AlertsDialog final : public DialogWindow, public IAlertsView {
public:
    AlertsDialog(const SiteStore& store, IMessageBox& messages) : presenter_(*this, store, messages) {}
    bool Create(HWND owner) override;

    void SetRows(const std::vector<AlertRow>& rows) override;
    void SetRowColour(std::size_t row, unsigned colour) override;
    std::optional<std::size_t> SelectedRow() const override { return list_.Selected(); }
    void EnableOptions(bool enabled) override;
    void MarkOption(bool allow) override;

private:
    LRESULT DialogMessage(UINT msg, WPARAM wp, LPARAM lp) override;
    void AfterLayOut() override;
    AlertsPresenter presenter_;
    VirtualListView list_;
    std::vector<AlertRow> rows_;
};

class LogListDialog final : public DialogWindow, public ILogListView {
public:
    LogListDialog(const SiteStore& store, IMessageBox& messages) : presenter_(*this, store, messages) {}
    bool Create(HWND owner) override;

    void SetRows(const std::vector<LoggedPage>& rows) override;
    void SetDateLabel(const std::string& text) override;
    void SetTotalLabel(const std::string& text) override;

private:
    LRESULT DialogMessage(UINT msg, WPARAM wp, LPARAM lp) override;
    void AfterLayOut() override;
    void SetLabel(int id, const std::string& text);
    LogListPresenter presenter_;
    VirtualListView list_;
    std::vector<std::wstring> urls_, counts_;
};

}  // namespace zemla::win

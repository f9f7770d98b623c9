#pragma once
// frmCookies ("Delete Cookies") and frmHistory ("Delete History").
#include <functional>
#include <memory>

#include "platform/win32/unique_handle.h"
#include "privacy/privacy.h"
#include "ui/win32/dialog_host.h"
#include "ui/win32/list_view.h"

namespace zemla::win {

namespace CleanerId {
inline constexpr int Folder = 401;
inline constexpr int List = 402;
inline constexpr int Total = 403;
inline constexpr int Delete = 404;  // Command1
inline constexpr int SelectAll = 405;
inline constexpr int SelectNone = 406;
inline constexpr int Invert = 407;
inline constexpr int Notice = 408;
inline constexpr int FolderLabel = 409;
inline constexpr int ListLabel = 410;
}  // namespace CleanerId

inline constexpr UINT_PTR kGetNumberTimer = 1;

// Shared look of the two cleaners: the folder box, the list with a notice
// in its place when there is nothing to list, the total, the coloured
// buttons and the timer that keeps the total up to date.
class CleanerDialog : public DialogWindow {
protected:
    enum Font { Arial, ArialBold };
    // The controls both cleaners have, in tab order, around `list`.
    static std::vector<ControlSpec> CommonControls(const wchar_t* folderLabel, const TwipsRect& folderLabelPlace,
                                                   const TwipsRect& folderPlace, const wchar_t* listLabel,
                                                   const TwipsRect& listLabelPlace, const TwipsRect& listPlace,
                                                   DWORD listStyle, const TwipsRect& totalPlace);
    static std::vector<FontSpec> Fonts() { return {{L"Arial", 8.25}, {L"Arial", 8.25, FW_BOLD}}; }
    // After the window is made: the list, the notice and the timer.
    void Start(std::vector<ListColumn> columns);
    bool CommonMessage(UINT msg, WPARAM wp, LPARAM lp, LRESULT& result);
    void AfterLayOut() override { list_.ApplyDpi(dpi_); }
    void ShowNotice(const std::string& text);
    void ShowTotal(const std::string& text);
    VirtualListView list_;
    UniqueBrush grey_;
};

class CookiesDialog final : public CleanerDialog, public ICookiesView {
public:
    CookiesDialog(ICookieFiles& files, const RegistryAccess& registry, IMessageBox& messages, IJobRunner& jobs,
                  IUiQueue& ui)
        : presenter_(*this, files, registry, messages, jobs, ui) {}
    bool Create(HWND owner) override;

    void SetFolderText(const std::string& folder) override;
    void SetRows(const std::vector<CookieRow>& rows) override;
    std::size_t RowCount() const override { return rows_.size(); }
    bool IsSelected(std::size_t row) const override { return list_.IsSelected(row); }
    void SetSelected(std::size_t row, bool selected) override { list_.SetSelected(row, selected); }
    void SetAllSelected(bool selected) override { list_.SelectAll(selected); }
    std::vector<std::size_t> SelectedRows() const override { return list_.SelectedRows(); }
    const CookiesPresenter& Presenter() const { return presenter_; }
    void SetTotal(const std::string& text) override { ShowTotal(text); }
    void SetNotice(const std::string& text) override { ShowNotice(text); }
    void EnableCommands(bool enabled) override;

private:
    LRESULT DialogMessage(UINT msg, WPARAM wp, LPARAM lp) override;
    CookiesPresenter presenter_;
    std::vector<CookieRow> rows_;
};

class HistoryDialog final : public CleanerDialog, public IHistoryView {
public:
    using SourceFactory = std::function<std::unique_ptr<IHistorySource>()>;
    HistoryDialog(SourceFactory openHistory, const RegistryAccess& registry, IMessageBox& messages)
        : openHistory_(std::move(openHistory)), presenter_(*this, registry, messages) {}
    bool Create(HWND owner) override;

    void SetFolderText(const std::string& folder) override;
    void SetRows(const std::vector<HistoryRow>& rows) override;
    std::size_t RowCount() const override { return rows_.size(); }
    void SetTotal(const std::string& text) override { ShowTotal(text); }
    void SetNotice(const std::string& text) override { ShowNotice(text); }

private:
    LRESULT DialogMessage(UINT msg, WPARAM wp, LPARAM lp) override;
    SourceFactory openHistory_;
    std::unique_ptr<IHistorySource> source_;
    HistoryPresenter presenter_;
    std::vector<HistoryRow> rows_;
};

// The browser's own history, or nothing when its store cannot be opened.
std::unique_ptr<IHistorySource> OpenBrowserHistory();

}  // namespace zemla::win

#pragma once
// "Blocked Pop-Ups": the record of blocked requests in a virtual list, with
// what may be done with one of them.
#include <windows.h>

#include "lists/blocked_list.h"
#include "ui/win32/dialog_host.h"
#include "ui/win32/list_view.h"

namespace zemla::win {

namespace BlockedId {
inline constexpr int List = 401;
inline constexpr int OpenOnce = 402;
inline constexpr int AllowPage = 403;
inline constexpr int BlockPage = 404;
inline constexpr int AllowSite = 405;
inline constexpr int Copy = 406;
inline constexpr int Clear = 407;
inline constexpr int OpenProblem = 408;
inline constexpr int AllowProgram = 409;
inline constexpr int RuleProblem = 410;
}  // namespace BlockedId

class BlockedDialog final : public DialogWindow, public IBlockedView {
public:
    BlockedDialog(BlockedHistory& history, const SiteStore& store, IMessageBox& messages, IOpenOnce& opener,
                  IClipboard& clipboard, const Policies* policies = nullptr)
        : presenter_(*this, history, store, messages, opener, clipboard, policies) {}
    bool Create(HWND owner) override;
    const BlockedListPresenter& Presenter() const { return presenter_; }

    void ShowRows(std::size_t rows) override { list_.SetCount(rows); }
    std::optional<std::size_t> SelectedRow() const override { return list_.Selected(); }
    void EnableCommand(BlockedCommand command, bool enabled) override;
    void ShowOpenProblem(const std::string& text) override;
    void ShowRuleProblem(const std::string& text) override;

private:
    LRESULT DialogMessage(UINT msg, WPARAM wp, LPARAM lp) override;
    void AfterLayOut() override { list_.ApplyDpi(dpi_); }
    BlockedListPresenter presenter_;
    VirtualListView list_;
};

// A time of the record (seconds since 1970, UTC) as the user writes dates
// and times, in local time.
std::wstring LocalTimeText(std::int64_t unixSeconds);

}  // namespace zemla::win

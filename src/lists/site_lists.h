#pragma once
// The logic of the two dialogs over the stored data: the pages with a rule
// (alert preferences) and the pages with blocked pop-ups (the log list).
#include <optional>
#include <string>
#include <vector>

#include "store/site_store.h"
#include "ui/message_box.h"

namespace zemla {

inline constexpr unsigned kRowGreen = 0x008000;  // colours 0x00BBGGRR
inline constexpr unsigned kRowRed = 0x0000FF;

struct AlertRow {
    std::string url;
    unsigned colour = kRowRed;
};

class IAlertsView {
public:
    virtual ~IAlertsView() = default;
    virtual void SetRows(const std::vector<AlertRow>& rows) = 0;
    virtual void SetRowColour(std::size_t row, unsigned colour) = 0;
    virtual std::optional<std::size_t> SelectedRow() const = 0;
    virtual void EnableOptions(bool enabled) = 0;
    // Marks "Always Allow" or "Always Block" without it counting as a click.
    virtual void MarkOption(bool allow) = 0;
};

class AlertsPresenter {
public:
    AlertsPresenter(IAlertsView& view, const SiteStore& store, IMessageBox& messages)
        : view_(view), store_(store), messages_(messages) {}

    void Load();
    void OnListClick();
    void OnAllow() { SetRule(BlockStatus::Allow); }
    void OnBlock() { SetRule(BlockStatus::Block); }
    void OnRemove();
    const std::vector<AlertRow>& Rows() const { return rows_; }

private:
    void SetRule(BlockStatus status);
    IAlertsView& view_;
    const SiteStore& store_;
    IMessageBox& messages_;
    std::vector<AlertRow> rows_;
};

class ILogListView {
public:
    virtual ~ILogListView() = default;
    virtual void SetRows(const std::vector<LoggedPage>& rows) = 0;
    virtual void SetDateLabel(const std::string& text) = 0;
    virtual void SetTotalLabel(const std::string& text) = 0;
};

class LogListPresenter {
public:
    LogListPresenter(ILogListView& view, const SiteStore& store, IMessageBox& messages)
        : view_(view), store_(store), messages_(messages) {}

    void Load();
    void OnWipe();

private:
    ILogListView& view_;
    const SiteStore& store_;
    IMessageBox& messages_;
};

}  // namespace zemla

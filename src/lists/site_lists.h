#pragma once
// The logic of the two dialogs over the stored data: the pages with a rule
// (alert preferences) and the pages with blocked pop-ups (the log list).
// Both lists are read by a pass on a thread of their own: the window opens
// with its first rows at once and the rest follows.
#include <optional>
#include <string>
#include <vector>

#include "lists/background_rows.h"
#include "store/site_store.h"
#include "ui/message_box.h"

namespace zemla {

inline constexpr unsigned kRowGreen = 0x008000;  // colours 0x00BBGGRR
inline constexpr unsigned kRowRed = 0x0000FF;

// A page's rule, or (after the pages) a whole site's, keyed by its host.
struct AlertRow {
    std::string url;
    unsigned colour = kRowRed;
    bool site = false;
};

// A list whose rows the view reads from its presenter as it draws them;
// rows not read yet show empty.
class IRowsView {
public:
    virtual ~IRowsView() = default;
    // A list begun afresh with room for `rows`: nothing selected.
    virtual void StartRows(std::size_t rows) = 0;
    // The list holds `rows` rows now; the selection stays.
    virtual void SetRowCount(std::size_t rows) = 0;
    // Rows that arrived or changed are drawn again.
    virtual void RedrawRows(std::size_t first, std::size_t count) = 0;
};

class IAlertsView : public IRowsView {
public:
    virtual std::optional<std::size_t> SelectedRow() const = 0;
    virtual void EnableOptions(bool enabled) = 0;
    // Marks "Always Allow" or "Always Block" without it counting as a click.
    virtual void MarkOption(bool allow) = 0;
};

// The jobs and the queue the lists are read with.
struct ListThreads {
    IJobRunner& jobs;
    IUiQueue& ui;
};

class AlertsPresenter {
public:
    AlertsPresenter(IAlertsView& view, const SiteStore& store, IMessageBox& messages, ListThreads threads)
        : view_(view), store_(store), messages_(messages), rows_(threads.jobs, threads.ui) {}

    void Load();
    void OnListClick();
    void OnAllow() { SetRule(BlockStatus::Allow); }
    void OnBlock() { SetRule(BlockStatus::Block); }
    void OnRemove();
    const std::vector<AlertRow>& Rows() const { return rows_.Rows(); }
    bool Loading() const { return rows_.Loading(); }

private:
    void SetRule(BlockStatus status);
    std::string StoredRule(const AlertRow& row) const;
    IAlertsView& view_;
    const SiteStore& store_;
    IMessageBox& messages_;
    BackgroundRows<AlertRow> rows_;
};

class ILogListView : public IRowsView {
public:
    virtual void SetDateLabel(const std::string& text) = 0;
    virtual void SetTotalLabel(const std::string& text) = 0;
};

class LogListPresenter {
public:
    LogListPresenter(ILogListView& view, const SiteStore& store, IMessageBox& messages, ListThreads threads)
        : view_(view), store_(store), messages_(messages), rows_(threads.jobs, threads.ui) {}

    void Load();
    void OnWipe();
    const std::vector<LoggedPage>& Rows() const { return rows_.Rows(); }
    bool Loading() const { return rows_.Loading(); }

private:
    ILogListView& view_;
    const SiteStore& store_;
    IMessageBox& messages_;
    BackgroundRows<LoggedPage> rows_;
};

}  // namespace zemla

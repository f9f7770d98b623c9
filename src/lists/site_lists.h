#pragma once
// The logic of the two dialogs over the stored data: the rules (alert
// preferences) and the pages with blocked pop-ups (the log list). Both lists
// are read by a pass on a thread of their own: the window opens with its
// first rows at once and the rest follows.
#include <atomic>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "lists/background_rows.h"
#include "store/policies.h"
#include "store/site_store.h"
#include "ui/message_box.h"

namespace zemla {

inline constexpr unsigned kRowGreen = 0x008000;  // colours 0x00BBGGRR
inline constexpr unsigned kRowRed = 0x0000FF;

// Whose rule a row is: the organisation's (first, and locked), then the
// user's for a page, a whole site (keyed by its host) and a program (keyed
// by its path).
enum class AlertScope { Policy, Page, Site, Program };
std::string_view ScopeName(AlertScope scope);

struct AlertRow {
    std::string url;
    unsigned colour = kRowRed;
    AlertScope scope = AlertScope::Page;
};

// The file the rules go to and come from: the user's choice of it in the
// common dialogs, and its whole text.
class IRulesFiles {
public:
    virtual ~IRulesFiles() = default;
    // The file chosen; nothing when the user cancelled.
    virtual std::optional<std::string> ChooseExportFile() = 0;
    virtual std::optional<std::string> ChooseImportFile() = 0;
    // Empty when written, else why not.
    virtual std::string Write(const std::string& path, std::string_view text) = 0;
    // Empty when read into `text`, else why not.
    virtual std::string Read(const std::string& path, std::string& text) = 0;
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
    // Selects a row as a click on it does, and brings it into view.
    virtual void SelectRow(std::size_t row) = 0;
    // The first row in view, and the list scrolled to show `row` first.
    virtual std::size_t TopRow() const = 0;
    virtual void ScrollToTop(std::size_t row) = 0;
    virtual void EnableOptions(bool enabled) = 0;
    // Marks "Always Allow" or "Always Block" without it counting as a click.
    virtual void MarkOption(bool allow) = 0;
    virtual void EnableRemove(bool enabled) = 0;
    // The line under the list that says why a row cannot be changed; empty
    // when it can.
    virtual void SetNote(const std::string& text) = 0;
    // A file read and checked before an import: a bar over the list with
    // Cancel, shown while the work goes on elsewhere; the list waits.
    virtual void ShowImportProgress(const std::string& file) = 0;
    virtual void SetImportProgress(unsigned percent) = 0;
    virtual void EndImportProgress() = 0;
};

// The jobs and the queue the lists are read with.
struct ListThreads {
    IJobRunner& jobs;
    IUiQueue& ui;
};

inline constexpr std::string_view kPolicyRowNote =
    "Set by your organisation: this rule cannot be switched or removed here.";
inline constexpr std::string_view kUserRulesOffNote =
    "Your organisation has turned rules of your own off: they do not count, and cannot be switched.";

// What the alert preferences stand on besides their view.
struct AlertsPorts {
    const SiteStore& store;
    // What the organisation set; the object stays, its value is replaced
    // when the policies change (PoliciesChanged then says so).
    const Policies& policies;
    IMessageBox& messages;
    IRulesFiles& files;
    ListThreads threads;
};

class AlertsPresenter {
public:
    AlertsPresenter(IAlertsView& view, AlertsPorts ports)
        : view_(view), ports_(ports), rows_(ports.threads.jobs, ports.threads.ui) {}
    ~AlertsPresenter() { StopImport(); }
    AlertsPresenter(const AlertsPresenter&) = delete;
    AlertsPresenter& operator=(const AlertsPresenter&) = delete;

    void Load();
    void OnListClick();
    void OnAllow() { SetRule(BlockStatus::Allow); }
    void OnBlock() { SetRule(BlockStatus::Block); }
    void OnRemove();
    // Every user rule into a file the user chooses.
    void OnExport();
    // A file's rules, after the user has seen what they would do: all of
    // them or none. The file is read and checked on a thread of its own.
    void OnImport();
    // The reading and checking stops; nothing is imported.
    void OnCancelImport();
    bool Importing() const { return importJob_ != nullptr; }
    // The organisation's rules or locks changed: the list is read again,
    // and the row the user had selected stays selected, in the same place.
    void PoliciesChanged();
    const std::vector<AlertRow>& Rows() const { return rows_.Rows(); }
    bool Loading() const { return rows_.Loading(); }

private:
    void SetRule(BlockStatus status);
    // The selected row, when it is one the user may change.
    std::optional<std::size_t> Changeable() const;
    bool UserRulesCount() const { return ports_.policies.Allows(Policy::AllowUserRules); }
    void Inform(const std::string& text, MessageIcon icon = MessageIcon::Exclamation);
    // Whether the rule stored for the row now lets pop-ups through.
    bool AllowedNow(const AlertRow& row) const;
    // Reads the list again; `done` once every row is in.
    void LoadRows(std::function<void()> done);
    struct ImportCheck;
    // On the user-interface thread, once the file is read and checked.
    void AskAndImport(const std::string& path, ImportCheck& check);
    void StopImport();
    IAlertsView& view_;
    AlertsPorts ports_;
    BackgroundRows<AlertRow> rows_;
    std::shared_ptr<std::atomic<bool>> importStop_;
    std::unique_ptr<IJob> importJob_;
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

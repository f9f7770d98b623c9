#include "lists/site_lists.h"

#include "platform/text.h"

namespace zemla {

void AlertsPresenter::Load() {
    rows_.clear();
    for (auto& url : store_.ListRulePages()) {
        const unsigned colour = store_.ReadRule(url) == kRuleAllow ? kRowGreen : kRowRed;
        rows_.push_back(AlertRow{std::move(url), colour});
    }
    view_.SetRows(rows_);
}

void AlertsPresenter::OnListClick() {
    const auto row = view_.SelectedRow();
    if (!row || *row >= rows_.size()) {
        view_.EnableOptions(false);
        return;
    }
    view_.EnableOptions(true);
    // Marking the option writes nothing: merely selecting a row never
    // turns a page without a valid rule into a blocked one.
    view_.MarkOption(store_.ReadRule(rows_[*row].url) == kRuleAllow);
}

void AlertsPresenter::SetRule(BlockStatus status) {
    const auto row = view_.SelectedRow();
    if (!row || *row >= rows_.size()) return;
    const unsigned colour = status == BlockStatus::Allow ? kRowGreen : kRowRed;
    rows_[*row].colour = colour;
    view_.SetRowColour(*row, colour);
    store_.RememberRule(rows_[*row].url, status);
}

void AlertsPresenter::OnRemove() {
    const auto row = view_.SelectedRow();
    if (!row || *row >= rows_.size()) {
        messages_.Inform("Nothing to remove!", "Error", MessageIcon::Critical);
        return;
    }
    const std::string url = rows_[*row].url;
    if (!messages_.AskYesNo("Are you sure you want to remove " + url + "?", "Confirm",
                            MessageIcon::Question)) {
        return;
    }
    store_.ForgetRule(url);
    Load();
    view_.EnableOptions(false);
    if (view_.SelectedRow()) view_.EnableOptions(true);
}

void LogListPresenter::Load() {
    const std::vector<LoggedPage> rows = store_.ListCounts();
    double total = 0;
    for (const auto& row : rows) total += CountValue(row.count);
    view_.SetRows(rows);
    store_.StampDateIfMissing();
    view_.SetDateLabel("Logging started on " + store_.ReadDate());
    view_.SetTotalLabel("Total number of sites blocked: " + FormatNumber(total));
}

void LogListPresenter::OnWipe() {
    if (!messages_.AskYesNo("Are you sure you want to wipe the log?", "Please confirm action",
                            MessageIcon::Question)) {
        return;
    }
    store_.WipeLog();
    view_.SetDateLabel("Logging started on " + store_.ReadDate());
    Load();
}

}  // namespace zemla

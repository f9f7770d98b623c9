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
    const std::string url = rows_[*row].url;
    const RegStatus written = store_.RememberRule(url, status);
    // The row shows the rule that is stored, not the one that was asked for.
    const bool allow = written == RegStatus::Ok ? status == BlockStatus::Allow
                                                : store_.ReadRule(url) == kRuleAllow;
    const unsigned colour = allow ? kRowGreen : kRowRed;
    rows_[*row].colour = colour;
    view_.SetRowColour(*row, colour);
    if (written != RegStatus::Ok) {
        view_.MarkOption(allow);
        messages_.Inform("The rule for " + url + " could not be saved: " + std::string(WhyNot(written)),
                         "Alert Preferences", MessageIcon::Exclamation);
    }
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
    const RegStatus removed = store_.ForgetRule(url);
    Load();
    view_.EnableOptions(false);
    if (view_.SelectedRow()) view_.EnableOptions(true);
    if (removed != RegStatus::Ok) {
        messages_.Inform(url + " could not be removed: " + std::string(WhyNot(removed)), "Alert Preferences",
                         MessageIcon::Exclamation);
    }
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
    const RegStatus wiped = store_.WipeLog();
    view_.SetDateLabel("Logging started on " + store_.ReadDate());
    Load();
    if (wiped != RegStatus::Ok) {
        messages_.Inform("The log could not be wiped: " + std::string(WhyNot(wiped)), "Popup Logging List",
                         MessageIcon::Exclamation);
    }
}

}  // namespace zemla

#include "lists/site_lists.h"

#include "platform/text.h"

#include <memory>

namespace zemla {
namespace {

// Shows a list as its pass reads it: room for every entry the key holds at
// once, each batch drawn as it arrives, the exact count at the end.
template <class Row>
void LoadInto(BackgroundRows<Row>& rows, IRowsView& view,
              std::function<void(const typename BackgroundRows<Row>::Sink&)> pass, std::function<void()> done) {
    view.StartRows(0);
    auto shown = std::make_shared<std::size_t>(0);
    rows.Start(std::move(pass),
               {[&view, shown](std::size_t entries) {
                    *shown = entries;
                    view.SetRowCount(entries);
                },
                [&view, shown](std::size_t first, std::size_t count) {
                    // More than the key held when the pass began: room for them.
                    if (first + count > *shown) view.SetRowCount(*shown = first + count);
                    view.RedrawRows(first, count);
                },
                [&rows, &view, done = std::move(done)] {
                    view.SetRowCount(rows.Rows().size());
                    if (done) done();
                }});
}

}  // namespace

void AlertsPresenter::Load() {
    const SiteStore& store = store_;
    LoadInto<AlertRow>(
        rows_, view_,
        [&store](const BackgroundRows<AlertRow>::Sink& sink) {
            std::vector<AlertRow> rows;
            bool site = false;
            auto take = [&](std::vector<RulePage>& pages) {
                rows.reserve(pages.size());
                for (auto& page : pages) {
                    rows.push_back({std::move(page.url), page.rule == kRuleAllow ? kRowGreen : kRowRed, site});
                }
                return sink.take(rows);
            };
            bool more = true;
            store.PassRules({sink.expect, [&](std::vector<RulePage>& pages) { return more = take(pages); }});
            // The sites follow the pages; there are few of them.
            site = true;
            if (more) store.PassSiteRules({nullptr, take});
        },
        nullptr);
}

void AlertsPresenter::OnListClick() {
    const auto row = view_.SelectedRow();
    if (!row || *row >= Rows().size()) {
        view_.EnableOptions(false);
        return;
    }
    view_.EnableOptions(true);
    // Marking the option writes nothing: merely selecting a row never
    // turns a page without a valid rule into a blocked one.
    view_.MarkOption(StoredRule(Rows()[*row]) == kRuleAllow);
}

std::string AlertsPresenter::StoredRule(const AlertRow& row) const {
    return row.site ? store_.ReadSiteRule(row.url) : store_.ReadRule(row.url);
}

void AlertsPresenter::SetRule(BlockStatus status) {
    const auto row = view_.SelectedRow();
    if (!row || *row >= Rows().size()) return;
    const AlertRow chosen = Rows()[*row];
    const std::string& url = chosen.url;
    const RegStatus written =
        chosen.site ? store_.RememberSiteRule(url, status) : store_.RememberRule(url, status);
    // The row shows the rule that is stored, not the one that was asked for.
    const bool allow = written == RegStatus::Ok ? status == BlockStatus::Allow : StoredRule(chosen) == kRuleAllow;
    rows_.Rows()[*row].colour = allow ? kRowGreen : kRowRed;
    view_.RedrawRows(*row, 1);
    if (written != RegStatus::Ok) {
        view_.MarkOption(allow);
        messages_.Inform("The rule for " + url + " could not be saved: " + std::string(WhyNot(written)),
                         "Alert Preferences", MessageIcon::Exclamation);
    }
}

void AlertsPresenter::OnRemove() {
    const auto row = view_.SelectedRow();
    if (!row || *row >= Rows().size()) {
        messages_.Inform("Nothing to remove!", "Error", MessageIcon::Critical);
        return;
    }
    const AlertRow chosen = Rows()[*row];
    const std::string& url = chosen.url;
    const std::string what = chosen.site ? "the rule for the whole site " + url : url;
    if (!messages_.AskYesNo("Are you sure you want to remove " + what + "?", "Confirm", MessageIcon::Question)) {
        return;
    }
    const RegStatus removed = chosen.site ? store_.ForgetSiteRule(url) : store_.ForgetRule(url);
    if (removed == RegStatus::Ok) {
        if (rows_.Loading()) {
            // The pass's place in the key moved with the removal: read anew.
            Load();
        } else {
            auto& rows = rows_.Rows();
            rows.erase(rows.begin() + static_cast<std::ptrdiff_t>(*row));
            view_.StartRows(rows.size());
        }
    }
    view_.EnableOptions(view_.SelectedRow().has_value());
    if (removed != RegStatus::Ok) {
        messages_.Inform(url + " could not be removed: " + std::string(WhyNot(removed)), "Alert Preferences",
                         MessageIcon::Exclamation);
    }
}

void LogListPresenter::Load() {
    store_.StampDateIfMissing();
    view_.SetDateLabel("Logging started on " + store_.ReadDate());
    view_.SetTotalLabel("");
    const SiteStore& store = store_;
    LoadInto<LoggedPage>(
        rows_, view_,
        [&store](const BackgroundRows<LoggedPage>::Sink& sink) { store.PassCounts({sink.expect, sink.take}); },
        [this] {
            double total = 0;
            for (const auto& row : Rows()) total += CountValue(row.count);
            view_.SetTotalLabel("Total number of sites blocked: " + FormatNumber(total));
        });
}

void LogListPresenter::OnWipe() {
    if (!messages_.AskYesNo("Are you sure you want to wipe the log?", "Please confirm action",
                            MessageIcon::Question)) {
        return;
    }
    const RegStatus wiped = store_.WipeLog();
    Load();
    if (wiped != RegStatus::Ok) {
        messages_.Inform("The log could not be wiped: " + std::string(WhyNot(wiped)), "Popup Logging List",
                         MessageIcon::Exclamation);
    }
}

}  // namespace zemla

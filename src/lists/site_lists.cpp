/*
 * Drives the alert-preferences and log-list dialogs. Both fill their lists through LoadInto, which
 * starts a BackgroundRows pass, widens the view's row count and redraws rows as batches arrive.
 * AlertsPresenter lists the organisation's rules first, then the user's page, site and program
 * rules. It switches, removes, exports and imports the user's rules through the store; switching
 * and importing need the AllowUserRules policy, while removing does not. An import reads and plans
 * on a job and posts the result back to the UI thread before asking the user; importStop_ and
 * importJob_ pair the cancel flag with the running job. LogListPresenter reads the per-page counts
 * and adds them up once every row is in.
 */
#include "lists/site_lists.h"

#include "platform/text.h"
#include "store/rules_file.h"

#include <memory>

namespace zemla {
namespace {

// Shows a list as its pass reads it: room for every entry the key holds at
// once, each batch drawn as it arrives, the exact count at the end.
template <class Row>
void LoadInto(BackgroundRows<Row>& rows, IRowsView& view,
              std::function<void(const typename BackgroundRows<Row>::Sink&)> pass, std::function<void()> done) {
    // StartRows(0) empties the list and drops the selection before the pass begins.
    view.StartRows(0);
    // The first two callbacks share this count and run after LoadInto has returned, so it lives on
    // the heap.
    auto shown = std::make_shared<std::size_t>(0);
    rows.Start(std::move(pass),
               {[&view, shown](std::size_t entries) {
                    *shown = entries;
                    // The pass gives the number of entries the key held when it began, and the
                    // list gets room for all of them at once.
                    view.SetRowCount(entries);
                },
                [&view, shown](std::size_t first, std::size_t count) {
                    // More than the key held when the pass began: room for them.
                    if (first + count > *shown) view.SetRowCount(*shown = first + count);
                    // With 10 rows of room, a batch with first 8 and count 4 raises the count to
                    // 12 before rows 8 to 11 are drawn.
                    view.RedrawRows(first, count);
                },
                [&rows, &view, done = std::move(done)] {
                    // Once every batch is in, the count becomes the number of rows actually read,
                    // which may be fewer than expected.
                    view.SetRowCount(rows.Rows().size());
                    if (done) done();
                }});
}

// Where the store keeps a user's rule of the row's scope (the organisation's
// rows are never written).
PortableScope StoredScope(AlertScope scope) {
    // Policy falls through to Page here, but every caller in this file handles Policy rows before
    // calling.
    return scope == AlertScope::Site      ? PortableScope::Site
           : scope == AlertScope::Program ? PortableScope::Program
                                          : PortableScope::Page;
}

}  // namespace

std::string_view ScopeName(AlertScope scope) {
    switch (scope) {
        case AlertScope::Policy: return "Policy";
        case AlertScope::Page: return "Page";
        case AlertScope::Site: return "Site";
        case AlertScope::Program: return "Program";
    }
    // Reached only for a value outside the enum.
    return "Page";
}

void AlertsPresenter::Load() { LoadRows(nullptr); }

// The organisation's rows are built here, on the calling thread, and moved into the pass, so the
// pass does not read ports_.policies.
void AlertsPresenter::LoadRows(std::function<void()> done) {
    // The organisation's rules first: few, and already read.
    std::vector<AlertRow> policyRows;
    for (const PolicyRule& rule : ports_.policies.Rules()) {
        policyRows.push_back({rule.text, rule.block ? kRowRed : kRowGreen, AlertScope::Policy});
    }
    // The note under the list is set before any row is selected.
    view_.SetNote(UserRulesCount() ? "" : std::string(kUserRulesOffNote));
    const SiteStore& store = ports_.store;
    LoadInto<AlertRow>(
        rows_, view_,
        [&store, policyRows = std::move(policyRows)](const BackgroundRows<AlertRow>::Sink& sink) mutable {
            std::vector<AlertRow> rows;
            AlertScope scope = AlertScope::Page;
            // take turns one batch of pages into rows of the current scope. It reads scope by
            // reference, so setting scope before each pass tags that pass's rows. Its result, from
            // sink.take, says whether the pass should go on.
            auto take = [&](std::vector<RulePage>& pages) {
                rows.reserve(pages.size());
                for (auto& page : pages) {
                    // A stored kRuleAllow shows green; any other stored rule shows red.
                    rows.push_back({std::move(page.url), page.rule == kRuleAllow ? kRowGreen : kRowRed, scope});
                }
                return sink.take(rows);
            };
            const std::size_t policies = policyRows.size();
            // The organisation's rows go out as the first batch, and a refusal from the sink ends
            // the pass.
            if (policies > 0 && !sink.take(policyRows)) return;
            bool more = true;
            // The expected total adds the policy rows to the page key's entries. The site and
            // program passes give no count (nullptr), so their rows get room through the
            // grow-on-batch step in LoadInto.
            store.PassRules({[&](std::size_t entries) { sink.expect(policies + entries); },
                             [&](std::vector<RulePage>& pages) { return more = take(pages); }});
            // The sites and programs follow the pages; there are few of them.
            scope = AlertScope::Site;
            // Once a batch is refused, more stays false and no further pass starts.
            if (more) store.PassSiteRules({nullptr, [&](std::vector<RulePage>& pages) { return more = take(pages); }});
            scope = AlertScope::Program;
            // take is passed directly because nothing follows this pass, so its result is not
            // kept.
            if (more) store.PassProgramRules({nullptr, take});
        },
        std::move(done));
}

void AlertsPresenter::PoliciesChanged() {
    // What the user was looking at, by what the rows are rather than where:
    // the organisation's rows before them may have come or gone.
    std::optional<AlertRow> selected;
    // The row is copied rather than remembered by index, because its index can change when the
    // list is read again.
    if (const auto row = view_.SelectedRow(); row && *row < Rows().size()) selected = Rows()[*row];
    std::optional<AlertRow> top;
    // The top row is also kept by value, for the same reason.
    if (const std::size_t first = view_.TopRow(); first < Rows().size()) top = Rows()[first];
    // The callback runs once every new row is in, so find searches the new list.
    LoadRows([this, selected = std::move(selected), top = std::move(top)] {
        const auto find = [this](const std::optional<AlertRow>& wanted) -> std::optional<std::size_t> {
            if (!wanted) return std::nullopt;
            const auto& rows = Rows();
            for (std::size_t i = 0; i < rows.size(); ++i) {
                // Both scope and url must match: a page rule and a site rule for the same url are
                // different rows.
                if (rows[i].scope == wanted->scope && rows[i].url == wanted->url) return i;
            }
            return std::nullopt;
        };
        if (const auto first = find(top)) view_.ScrollToTop(*first);
        // A row the user picked while the list was read again stays.
        if (view_.SelectedRow()) return;
        if (const auto row = find(selected)) {
            view_.SelectRow(*row);
            // OnListClick sets the options, the note and the mark for the restored row.
            OnListClick();
        }
    });
    // Until the callback restores a selection, the dialog is in the same state that OnListClick
    // gives when no row is selected.
    view_.EnableOptions(false);
    view_.EnableRemove(true);
}

std::optional<std::size_t> AlertsPresenter::Changeable() const {
    const auto row = view_.SelectedRow();
    // Gives nullopt for no selection, an index past the rows, an organisation row, or user rules
    // that are locked off.
    if (!row || *row >= Rows().size() || Rows()[*row].scope == AlertScope::Policy || !UserRulesCount()) {
        return std::nullopt;
    }
    return row;
}

void AlertsPresenter::OnListClick() {
    const auto row = view_.SelectedRow();
    const std::string userNote = UserRulesCount() ? "" : std::string(kUserRulesOffNote);
    // No valid row: the options are off, Remove stays on (OnRemove reports an empty selection
    // itself), and only the lock note may show.
    if (!row || *row >= Rows().size()) {
        view_.EnableOptions(false);
        view_.EnableRemove(true);
        view_.SetNote(userNote);
        return;
    }
    const AlertRow& chosen = Rows()[*row];
    if (chosen.scope == AlertScope::Policy) {
        // Shown as it decides, and offered for nothing.
        view_.EnableOptions(false);
        view_.EnableRemove(false);
        // An organisation row's mark comes from its colour, because the store holds nothing for
        // it.
        view_.MarkOption(chosen.colour == kRowGreen);
        view_.SetNote(std::string(kPolicyRowNote));
        return;
    }
    // Under the organisation's lock the user's rules do not count: shown,
    // and removable, but not switched.
    view_.EnableOptions(UserRulesCount());
    view_.EnableRemove(true);
    view_.SetNote(userNote);
    // Marking the option writes nothing: merely selecting a row never
    // turns a page without a valid rule into a blocked one.
    view_.MarkOption(AllowedNow(chosen));
}

bool AlertsPresenter::AllowedNow(const AlertRow& row) const {
    // An organisation row carries its decision only in its colour.
    if (row.scope == AlertScope::Policy) return row.colour == kRowGreen;
    // Anything other than a stored Allow, including no stored rule at all, counts as not allowed.
    return ReadStoredRule(ports_.store, StoredScope(row.scope), row.url) == StoredRule::Allow;
}

void AlertsPresenter::Inform(const std::string& text, MessageIcon icon) {
    ports_.messages.Inform(text, "Alert Preferences", icon);
}

void AlertsPresenter::SetRule(BlockStatus status) {
    const auto row = Changeable();
    if (!row) return;
    const AlertRow chosen = Rows()[*row];
    const std::string& url = chosen.url;
    const RegStatus written = RememberRule(ports_.store, StoredScope(chosen.scope), url, status);
    // The row shows the rule that is stored, not the one that was asked for.
    const bool allow = written == RegStatus::Ok ? status == BlockStatus::Allow : AllowedNow(chosen);
    rows_.Rows()[*row].colour = allow ? kRowGreen : kRowRed;
    view_.RedrawRows(*row, 1);
    if (written != RegStatus::Ok) {
        // On failure the option is marked back to the stored rule as well.
        view_.MarkOption(allow);
        Inform("The rule for " + url + " could not be saved: " + std::string(WhyNot(written)));
    }
}

void AlertsPresenter::OnRemove() {
    const auto row = view_.SelectedRow();
    if (!row || *row >= Rows().size()) {
        ports_.messages.Inform("Nothing to remove!", "Error", MessageIcon::Critical);
        return;
    }
    // The row is copied because the removal below may erase it from the rows.
    const AlertRow chosen = Rows()[*row];
    const std::string& url = chosen.url;
    if (chosen.scope == AlertScope::Policy) {
        Inform(std::string(kPolicyRowNote), MessageIcon::Information);
        return;
    }
    // For a site rule for host h, the question reads "remove the rule for the whole site h"; for a
    // page it names only the url.
    const std::string what = chosen.scope == AlertScope::Site      ? "the rule for the whole site " + url
                             : chosen.scope == AlertScope::Program ? "the rule for the program " + url
                                                                   : url;
    if (!ports_.messages.AskYesNo("Are you sure you want to remove " + what + "?", "Confirm",
                                  MessageIcon::Question)) {
        return;
    }
    const RegStatus removed = ForgetRule(ports_.store, StoredScope(chosen.scope), url);
    if (removed == RegStatus::Ok) {
        // A pass still reading would continue from a place in the key that the removal has moved.
        if (rows_.Loading()) {
            // The pass's place in the key moved with the removal: read anew.
            Load();
        } else {
            auto& rows = rows_.Rows();
            // The row is erased locally without a new pass, and StartRows resets the view to the
            // new size with nothing selected.
            rows.erase(rows.begin() + static_cast<std::ptrdiff_t>(*row));
            view_.StartRows(rows.size());
        }
    }
    // Both success paths start the list afresh and clear the selection, so this turns the options
    // off; after a failure the selection stays and the options follow it.
    view_.EnableOptions(view_.SelectedRow().has_value() && UserRulesCount());
    view_.EnableRemove(true);
    if (removed != RegStatus::Ok) Inform(url + " could not be removed: " + std::string(WhyNot(removed)));
}

void AlertsPresenter::OnExport() {
    const auto path = ports_.files.ChooseExportFile();
    if (!path) return;
    // The user's rules as stored, whatever the list has read so far; the
    // organisation's are its own to hand out.
    const std::vector<PortableRule> rules = UserRules(ports_.store);
    const std::string problem = ports_.files.Write(*path, FormatRulesFile(rules));
    if (!problem.empty()) {
        Inform("The rules could not be exported to " + *path + ": " + problem);
        return;
    }
    // One rule reads "1 rule exported to …"; three read "3 rules exported to …".
    Inform(std::to_string(rules.size()) + (rules.size() == 1 ? " rule" : " rules") + " exported to " + *path + ".",
           MessageIcon::Information);
}

struct AlertsPresenter::ImportCheck {
    std::string readProblem;
    std::optional<std::string> fileError;
    ImportPlan plan;
};

void AlertsPresenter::OnImport() {
    if (!UserRulesCount()) {
        Inform("Your organisation has turned rules of your own off: none can be imported.");
        return;
    }
    // A second import while one is running is ignored.
    if (Importing()) return;
    const auto path = ports_.files.ChooseImportFile();
    if (!path) return;
    // The flag is shared by the job, its posted closures and importStop_, and setting it makes
    // every pending closure do nothing.
    auto stop = std::make_shared<std::atomic<bool>>(false);
    importStop_ = stop;
    view_.ShowImportProgress(*path);
    IUiQueue& ui = ports_.threads.ui;
    IRulesFiles& files = ports_.files;
    const SiteStore& store = ports_.store;
    // Read in whole and weighed first, away from the window: the user sees
    // what would change, and may stop a long check.
    importJob_ = ports_.threads.jobs.Start([this, stop, path = *path, &ui, &files, &store] {
        // shown belongs to this job and keeps the same percent from being posted twice.
        unsigned shown = 0;
        // Reading the file is the first half of the bar, weighing its rules the second.
        const auto step = [&](unsigned from) {
            return [&, from](std::size_t done, std::size_t total) {
                // With from 50, 30 done of 60 gives 50 + 25 = 75; a total of 0 gives from + 50.
                const unsigned percent = from + static_cast<unsigned>(total ? done * 50 / total : 50);
                if (percent != shown) {
                    shown = percent;
                    ui.Post([this, stop, percent] {
                        if (!*stop) view_.SetImportProgress(percent);
                    });
                }
                // Returning false asks the reader or planner to stop.
                return !*stop;
            };
        };
        // Shared so that the closure posted to the UI thread can carry the result.
        auto check = std::make_shared<ImportCheck>();
        std::string text;
        check->readProblem = files.Read(path, text);
        if (check->readProblem.empty()) {
            ParsedRulesFile file = ParseRulesFile(text, step(0));
            // Swapping with an empty string frees the file's text before planning.
            std::string().swap(text);
            check->fileError = std::move(file.error);
            // A parse that stopped or failed leaves the plan default.
            if (!check->fileError && !file.stopped) check->plan = PlanImport(file, store.Twin(), step(50));
        }
        ui.Post([this, stop, path, check] {
            // AskAndImport runs only if the import was not cancelled in the meantime.
            if (!*stop) AskAndImport(path, *check);
        });
    });
}

void AlertsPresenter::OnCancelImport() {
    if (!Importing()) return;
    StopImport();
    view_.EndImportProgress();
}

void AlertsPresenter::StopImport() {
    // Setting the flag silences any closures already posted; resetting importJob_ makes
    // Importing() false.
    if (importStop_) *importStop_ = true;
    importJob_.reset();
    importStop_.reset();
}

void AlertsPresenter::AskAndImport(const std::string& path, ImportCheck& check) {
    // The import state is cleared before any message or question, so Importing() is false from
    // here on.
    StopImport();
    view_.EndImportProgress();
    if (!check.readProblem.empty()) {
        Inform(path + " could not be read: " + check.readProblem);
        return;
    }
    if (check.fileError) {
        Inform("Nothing was imported: " + path + " is " + *check.fileError + ".");
        return;
    }
    const ImportPlan& plan = check.plan;
    // The user is asked only when the plan adds or changes rules.
    if (plan.add.empty() && plan.change.empty()) {
        Inform("Nothing to import: " + plan.Summary() + ".", MessageIcon::Information);
        return;
    }
    const std::string details = plan.Details();
    if (!ports_.messages.AskYesNo(plan.Summary() + "." + (details.empty() ? "" : "\n\n" + details) +
                                      "\n\nImport these rules?",
                                  "Import Rules", MessageIcon::Question)) {
        return;
    }
    // By the header's rule the outcome is all or none: success reloads the list, and failure
    // reports Why.
    const ImportOutcome outcome = ApplyImport(ports_.store, plan);
    if (outcome.Done()) {
        Load();
        view_.EnableOptions(false);
        view_.EnableRemove(true);
    } else {
        Inform("Nothing was imported: " + outcome.Why());
    }
}

void LogListPresenter::Load() {
    // The date is stamped first so that the label has one to read.
    store_.StampDateIfMissing();
    view_.SetDateLabel("Logging started on " + store_.ReadDate());
    view_.SetTotalLabel("");
    const SiteStore& store = store_;
    LoadInto<LoggedPage>(
        rows_, view_,
        [&store](const BackgroundRows<LoggedPage>::Sink& sink) { store.PassCounts({sink.expect, sink.take}); },
        [this] {
            double total = 0;
            // The total is summed only in the completion callback, once every row is in.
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
    // The list is reloaded even when wiping failed, so it shows what the store now holds.
    Load();
    if (wiped != RegStatus::Ok) {
        messages_.Inform("The log could not be wiped: " + std::string(WhyNot(wiped)), "Popup Logging List",
                         MessageIcon::Exclamation);
    }
}

}  // namespace zemla

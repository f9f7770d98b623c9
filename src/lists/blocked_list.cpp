/*
 * Presents the record of blocked pop-ups and turns the user's commands on one row into actions.
 * Load copies the history into rows_, resets the view's row count and recomputes every command's
 * state through OnSelectionChanged, which the view calls again whenever the selection moves.
 * OnCommand reads the selected row afresh and repeats the same gates (the open check, the
 * user-rules lock, an empty page or program) before acting, so a command that arrives while its
 * button is disabled is still refused. Remember reports a failed rule write.
 */
#include "lists/blocked_list.h"

#include "store/site_host.h"

namespace zemla {

void BlockedListPresenter::Load() {
    // rows_ is replaced whole, so the view's row count must be reset straight after, because
    // Selected indexes into rows_ by the view's row.
    rows_ = history_.Load();
    view_.ShowRows(rows_.size());
    // ShowRows leaves nothing selected, so this pass disables every row command and hides both
    // problem lines; only Clear can stay on.
    OnSelectionChanged();
}

const BlockedEntry* BlockedListPresenter::Selected() const {
    const auto row = view_.SelectedRow();
    // A selected row past the end of rows_ counts as no selection and gives nullptr.
    return row && *row < rows_.size() ? &rows_[*row] : nullptr;
}

std::string BlockedListPresenter::OpenProblem(const BlockedEntry* entry) {
    // With no row the problem is empty, so callers must also check the entry: OpenOnce is enabled
    // only for an entry with an empty problem.
    if (!entry) return {};
    if (entry->destination.empty()) return "The address of this window is not known.";
    return opener_.WhyNotOpen(entry->destination);
}

void BlockedListPresenter::OnSelectionChanged() {
    const BlockedEntry* entry = Selected();
    const std::string problem = OpenProblem(entry);
    view_.EnableCommand(BlockedCommand::OpenOnce, entry && problem.empty());
    // An empty problem is passed on without the prefix so the line stays hidden; a problem "x"
    // shows as "Open once: x".
    view_.ShowOpenProblem(problem.empty() ? problem : "Open once: " + problem);
    // A record read back without its page names no page to make a rule for,
    // and with the user's rules locked off there is none to make.
    const bool rules = UserRules();
    const bool page = rules && entry && !entry->page.empty();
    view_.EnableCommand(BlockedCommand::AllowPage, page);
    view_.EnableCommand(BlockedCommand::BlockPage, page);
    // AllowSite needs a host taken from the page: when SiteHost yields none, the button stays off.
    view_.EnableCommand(BlockedCommand::AllowSite, rules && entry && SiteHost(entry->page));
    // Internet Explorer's own windows have no program to allow: that would
    // be every page.
    view_.EnableCommand(BlockedCommand::AllowProgram, rules && entry && !entry->program.empty());
    std::string ruleProblem;
    // The lock is checked first, so a locked-off row shows kRulesLockedText even when its program
    // is empty.
    if (entry && !rules) {
        ruleProblem = kRulesLockedText;
    } else if (entry && entry->program.empty()) {
        ruleProblem = kNoExplorerRuleText;
    }
    view_.ShowRuleProblem(ruleProblem);
    view_.EnableCommand(BlockedCommand::Copy, entry != nullptr);
    // Clear depends on the record having rows, not on the selection.
    view_.EnableCommand(BlockedCommand::Clear, !rows_.empty());
}

void BlockedListPresenter::Remember(RegStatus written, const std::string& what) {
    // A successful write is silent; a failed one names the page, host or program together with
    // WhyNot's reason.
    if (written == RegStatus::Ok) return;
    messages_.Inform("The rule for " + what + " could not be saved: " + std::string(WhyNot(written)),
                     kBlockedTitle, MessageIcon::Exclamation);
}

void BlockedListPresenter::OnCommand(BlockedCommand command) {
    if (command == BlockedCommand::Clear) {
        // An empty record or a "No" answer leaves the record untouched.
        if (rows_.empty() ||
            !messages_.AskYesNo("Clear the record of blocked pop-ups?", kBlockedTitle, MessageIcon::Question)) {
            return;
        }
        const RegStatus cleared = history_.Clear();
        if (cleared != RegStatus::Ok) {
            messages_.Inform("The record could not be cleared: " + std::string(WhyNot(cleared)), kBlockedTitle,
                             MessageIcon::Exclamation);
        }
        // The list is reloaded even after a failed clear, so it shows whatever the history now
        // holds.
        Load();
        return;
    }
    const BlockedEntry* entry = Selected();
    if (!entry) return;
    // The actions below work on this copy of the row rather than on a pointer into rows_.
    const BlockedEntry chosen = *entry;
    switch (command) {
        case BlockedCommand::OpenOnce:
            // The gate decides, not the button's state: the command may
            // come without the button.
            if (const std::string problem = OpenProblem(&chosen); !problem.empty()) {
                view_.ShowOpenProblem("Open once: " + problem);
                // The refused row gets the same disabled button and reason line that
                // OnSelectionChanged would give it.
                view_.EnableCommand(BlockedCommand::OpenOnce, false);
            } else {
                opener_.OpenOnce(chosen.page, chosen.destination);
            }
            break;
        case BlockedCommand::AllowPage:
            // This is the same lock check that sets the buttons' state, repeated because the
            // command can arrive while the button is disabled.
            if (!UserRules()) break;
            Remember(store_.RememberRule(chosen.page, BlockStatus::Allow), chosen.page);
            break;
        case BlockedCommand::BlockPage:
            if (!UserRules()) break;
            Remember(store_.RememberRule(chosen.page, BlockStatus::Block), chosen.page);
            break;
        case BlockedCommand::AllowSite:
            if (!UserRules()) break;
            if (const auto host = SiteHost(chosen.page)) {
                Remember(store_.RememberSiteRule(*host, BlockStatus::Allow), *host);
            }
            break;
        case BlockedCommand::AllowProgram:
            // The command may come without the button: the same checks.
            if (UserRules() && !chosen.program.empty()) {
                // The rule is keyed by ProgramRuleName of the program's path, while the message
                // names the program by its recorded display name, or by its path when there is
                // none.
                Remember(store_.RememberProgramRule(ProgramRuleName(chosen.program), BlockStatus::Allow),
                         chosen.programName.empty() ? chosen.program : chosen.programName);
            }
            break;
        case BlockedCommand::Copy:
            // Copies the blocked window's address, or the page's address when the destination is
            // not known.
            clipboard_.CopyText(chosen.destination.empty() ? chosen.page : chosen.destination);
            break;
        // Clear returned earlier; this case only makes the switch cover every command.
        case BlockedCommand::Clear: break;
    }
}

}  // namespace zemla

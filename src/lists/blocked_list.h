#pragma once
// The logic of the "Blocked Pop-Ups" window: the record of what was blocked,
// newest first, and what the user may do with one row: open its window once,
// make a rule for its page, its site or the program its browser ran in, copy
// its address; or clear the record.
#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "store/blocked_history.h"
#include "store/policies.h"
#include "store/site_store.h"
#include "ui/clipboard.h"
#include "ui/message_box.h"

namespace zemla {

enum class BlockedCommand { OpenOnce, AllowPage, BlockPage, AllowSite, Copy, Clear, AllowProgram };

class IBlockedView {
public:
    virtual ~IBlockedView() = default;
    // The list begun afresh with `rows` rows, nothing selected.
    virtual void ShowRows(std::size_t rows) = 0;
    virtual std::optional<std::size_t> SelectedRow() const = 0;
    virtual void EnableCommand(BlockedCommand command, bool enabled) = 0;
    // Why the selected row's window cannot be opened; empty hides the line.
    virtual void ShowOpenProblem(const std::string& text) = 0;
    // Why the selected row offers no rule (or no rule for its program);
    // empty hides the line.
    virtual void ShowRuleProblem(const std::string& text) = 0;
};

// Opens a blocked window after all: in a new window of the page's browser,
// let through once, or in the default browser when that browser is gone.
class IOpenOnce {
public:
    virtual ~IOpenOnce() = default;
    // Opens nothing that WhyNotOpen refuses.
    virtual void OpenOnce(const std::string& page, const std::string& destination) = 0;
    // Why `destination` is not opened, in the user's words; empty when it is.
    virtual std::string WhyNotOpen(const std::string& destination) = 0;
};

class BlockedListPresenter {
public:
    // `policies`, kept up to date by its owner, may lock the user's rules
    // off; none: they count.
    BlockedListPresenter(IBlockedView& view, BlockedHistory& history, const SiteStore& store,
                         IMessageBox& messages, IOpenOnce& opener, IClipboard& clipboard,
                         const Policies* policies = nullptr)
        : view_(view), history_(history), store_(store), messages_(messages), opener_(opener),
          clipboard_(clipboard), policies_(policies) {}

    void Load();
    void OnSelectionChanged();
    void OnCommand(BlockedCommand command);
    const std::vector<BlockedEntry>& Rows() const { return rows_; }

private:
    const BlockedEntry* Selected() const;
    // Why the row's window cannot be opened; empty when it can.
    std::string OpenProblem(const BlockedEntry* entry);
    void Remember(RegStatus written, const std::string& what);
    bool UserRules() const { return !policies_ || policies_->Allows(Policy::AllowUserRules); }

    IBlockedView& view_;
    BlockedHistory& history_;
    const SiteStore& store_;
    IMessageBox& messages_;
    IOpenOnce& opener_;
    IClipboard& clipboard_;
    const Policies* policies_;
    std::vector<BlockedEntry> rows_;
};

inline constexpr const char* kBlockedTitle = "Blocked Pop-Ups";
inline constexpr const char* kRulesLockedText = "Rules: your organisation does not let you make rules.";
inline constexpr const char* kNoExplorerRuleText =
    "Always allow this program: Internet Explorer's own windows take rules by page or site only.";

}  // namespace zemla

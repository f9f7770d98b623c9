#pragma once
// The user's rules as a file to take along: UTF-8 text, a first line naming
// the format and its version, then one rule a line:
//   allow<TAB>page<TAB>http://www.example.com/
//   block<TAB>site<TAB>ads.example
//   allow<TAB>program<TAB>c:\program files\reports\reports.exe
// Lines starting with # are comments. A byte-order mark, CR LF line ends and
// a missing last line end read the same. Addresses, hosts and paths are
// written as stored.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "store/registry_port.h"

namespace zemla {

class SiteStore;
enum class BlockStatus : std::uint32_t;

inline constexpr std::string_view kRulesFileHeader = "Zemla Pop-Ups rules 1";

enum class PortableScope { Page, Site, Program };
enum class RuleAction { Allow, Block };

struct PortableRule {
    RuleAction action = RuleAction::Block;
    PortableScope scope = PortableScope::Page;
    std::string target;  // the page's address, the site's host or the program's path
    friend bool operator==(const PortableRule&, const PortableRule&) = default;
};

std::string FormatRulesFile(const std::vector<PortableRule>& rules);

struct SkippedLine {
    std::size_t line = 0;  // counted from 1
    std::string why;
    friend bool operator==(const SkippedLine&, const SkippedLine&) = default;
};

struct ParsedRulesFile {
    // Set when the file as a whole is not a rules file: nothing in it counts.
    std::optional<std::string> error;
    std::vector<PortableRule> rules;
    std::vector<SkippedLine> skipped;
};

ParsedRulesFile ParseRulesFile(std::string_view text);

// What is stored for a rule now: nothing, one of the two actions, or a value
// that is neither (which the decision reads as no rule).
enum class StoredRule { None, Allow, Block, Other };

// What an import would do to the rules there are now. A rule present with
// the same action is neither added nor changed.
struct ImportPlan {
    std::vector<PortableRule> add;
    std::vector<PortableRule> change;
    std::vector<SkippedLine> skipped;
    std::size_t unchanged = 0;
    // "12 rules to add, 3 to change, 2 lines skipped: line 7, not a rule; ..."
    std::string Summary() const;
};

// `existing` answers what is stored for a rule's scope and target.
template <class Lookup>
ImportPlan PlanImport(const ParsedRulesFile& file, Lookup existing) {
    ImportPlan plan;
    plan.skipped = file.skipped;
    for (const PortableRule& rule : file.rules) {
        const StoredRule now = existing(rule.scope, rule.target);
        const StoredRule wanted = rule.action == RuleAction::Allow ? StoredRule::Allow : StoredRule::Block;
        if (now == StoredRule::None) {
            plan.add.push_back(rule);
        } else if (now != wanted) {
            plan.change.push_back(rule);
        } else {
            ++plan.unchanged;
        }
    }
    return plan;
}

// --- the rules in the store ------------------------------------------------

// Every rule of the user's as the file holds them: pages, then sites, then
// programs, each as stored. A value that is neither allow nor block is no
// rule and stays behind, as does a name holding a tab or a line end.
std::vector<PortableRule> UserRules(const SiteStore& store);

// One rule of a scope, read, written or forgotten where the store keeps that scope.
StoredRule ReadStoredRule(const SiteStore& store, PortableScope scope, const std::string& target);
RegStatus RememberRule(const SiteStore& store, PortableScope scope, const std::string& target, BlockStatus status);
RegStatus ForgetRule(const SiteStore& store, PortableScope scope, const std::string& target);
ImportPlan PlanImport(const ParsedRulesFile& file, const SiteStore& store);

struct ImportOutcome {
    RegStatus status = RegStatus::Ok;
    std::string failed;          // the target whose write failed
    std::size_t notUndone = 0;   // rules written before it that could not be taken back
    bool Done() const { return status == RegStatus::Ok; }
    // "the rule for x could not be saved: ...", for a message.
    std::string Why() const;
};

// Writes the plan's rules, all of them or none: a write that fails takes
// back every rule written before it.
ImportOutcome ApplyImport(const SiteStore& store, const ImportPlan& plan);

}  // namespace zemla

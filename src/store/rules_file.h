#pragma once
// The user's rules as a file to take along: UTF-8 text, a first line naming
// the format and its version, then one rule a line:
//   allow<TAB>page<TAB>http://www.example.com/
//   block<TAB>site<TAB>ads.example
//   allow<TAB>program<TAB>c:\program files\reports\reports.exe
// Lines starting with # are comments. A byte-order mark, CR LF line ends and
// a missing last line end read the same. Addresses, hosts and paths are
// written as stored. A file holds at most kMaxRulesPerFile rules.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "store/registry_port.h"

namespace zemla {

class SiteStore;
enum class BlockStatus : std::uint32_t;

inline constexpr std::string_view kRulesFileHeader = "Zemla Pop-Ups rules 1";
// A file with more rule lines than this is refused whole: nothing of it is
// imported. Far more than anyone sets by hand, and few enough to read,
// check and write in seconds.
inline constexpr std::size_t kMaxRulesPerFile = 200000;
// The skipped lines named in a summary; the rest are counted.
inline constexpr std::size_t kSkippedLinesNamed = 5;
// The allows and the changes named before an import; the rest are counted.
inline constexpr std::size_t kRulesNamed = 5;

// How far a long read or check has come; answers whether to go on.
using RulesProgress = std::function<bool(std::size_t done, std::size_t total)>;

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
    std::vector<SkippedLine> skipped;  // the first kSkippedLinesNamed of them
    std::size_t skippedCount = 0;      // all of them
    bool stopped = false;              // `progress` said to stop: the rest was not read
};

// `progress` hears the bytes read of the whole now and then.
ParsedRulesFile ParseRulesFile(std::string_view text, const RulesProgress& progress = nullptr);

// What is stored for a rule now: nothing, one of the two actions, or a value
// that is neither (which the decision reads as no rule).
enum class StoredRule { None, Allow, Block, Other };

// What an import would do to the rules there are now. A rule present with
// the same action is neither added nor changed.
struct ImportPlan {
    std::vector<PortableRule> add;
    std::vector<PortableRule> change;
    std::vector<StoredRule> changedFrom;  // what each of `change` replaces
    std::vector<SkippedLine> skipped;
    std::size_t skippedCount = 0;
    std::size_t unchanged = 0;
    bool stopped = false;  // `progress` said to stop: the plan is not whole
    // "12 rules to add, 3 to change, 2 lines skipped: line 7, not a rule; ..."
    std::string Summary() const;
    // What the import lets through or turns round, named one a line: the
    // rules it adds that allow, then every change, the first kRulesNamed of
    // each and a count of the rest. Empty when it adds only blocks.
    std::string Details() const;
};

// `existing` answers what is stored for a rule's scope and target;
// `progress` hears the rules weighed of all of them now and then.
template <class Lookup>
ImportPlan PlanImport(const ParsedRulesFile& file, Lookup existing, const RulesProgress& progress = nullptr) {
    ImportPlan plan;
    plan.skipped = file.skipped;
    plan.skippedCount = file.skippedCount;
    std::size_t done = 0;
    for (const PortableRule& rule : file.rules) {
        if (progress && ++done % 256 == 0 && !progress(done, file.rules.size())) {
            plan.stopped = true;
            return plan;
        }
        const StoredRule now = existing(rule.scope, rule.target);
        const StoredRule wanted = rule.action == RuleAction::Allow ? StoredRule::Allow : StoredRule::Block;
        if (now == StoredRule::None) {
            plan.add.push_back(rule);
        } else if (now != wanted) {
            plan.change.push_back(rule);
            plan.changedFrom.push_back(now);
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
ImportPlan PlanImport(const ParsedRulesFile& file, const SiteStore& store, const RulesProgress& progress = nullptr);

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

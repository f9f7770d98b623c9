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
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zemla {

inline constexpr std::string_view kRulesFileHeader = "Zemla Pop-Ups rules 1";

enum class RuleScope { Page, Site, Program };
enum class RuleAction { Allow, Block };

struct PortableRule {
    RuleAction action = RuleAction::Block;
    RuleScope scope = RuleScope::Page;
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

// `existing` answers the action of a stored rule, if there is one.
template <class Lookup>
ImportPlan PlanImport(const ParsedRulesFile& file, Lookup existing) {
    ImportPlan plan;
    plan.skipped = file.skipped;
    for (const PortableRule& rule : file.rules) {
        const std::optional<RuleAction> now = existing(rule.scope, rule.target);
        if (!now) {
            plan.add.push_back(rule);
        } else if (*now != rule.action) {
            plan.change.push_back(rule);
        } else {
            ++plan.unchanged;
        }
    }
    return plan;
}

}  // namespace zemla

#include "store/rules_file.h"

#include <algorithm>

namespace zemla {
namespace {

std::string_view ScopeWord(RuleScope scope) {
    switch (scope) {
        case RuleScope::Page: return "page";
        case RuleScope::Site: return "site";
        case RuleScope::Program: return "program";
    }
    return "page";
}

// Tab, CR and LF would break the line apart; nothing stored holds them.
bool Writable(std::string_view target) {
    return !target.empty() && target.find_first_of("\t\r\n") == std::string_view::npos;
}

std::string Plural(std::size_t n, std::string_view one, std::string_view many) {
    return std::to_string(n) + " " + std::string(n == 1 ? one : many);
}

}  // namespace

std::string FormatRulesFile(const std::vector<PortableRule>& rules) {
    std::string out(kRulesFileHeader);
    out += '\n';
    for (const PortableRule& rule : rules) {
        if (!Writable(rule.target)) continue;
        out += rule.action == RuleAction::Allow ? "allow" : "block";
        out += '\t';
        out += ScopeWord(rule.scope);
        out += '\t';
        out += rule.target;
        out += '\n';
    }
    return out;
}

ParsedRulesFile ParseRulesFile(std::string_view text) {
    ParsedRulesFile out;
    if (text.starts_with("\xEF\xBB\xBF")) text.remove_prefix(3);
    std::size_t number = 0;
    bool headed = false;
    while (!text.empty()) {
        const std::size_t end = std::min(text.find('\n'), text.size());
        std::string_view line = text.substr(0, end);
        text.remove_prefix(std::min(end + 1, text.size()));
        ++number;
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        if (!headed) {
            if (line != kRulesFileHeader) {
                out.error = "not a rules file of this program (its first line is not \"" +
                            std::string(kRulesFileHeader) + "\")";
                out.rules.clear();
                return out;
            }
            headed = true;
            continue;
        }
        if (line.empty() || line.front() == '#') continue;
        const std::size_t tab1 = line.find('\t');
        const std::size_t tab2 = tab1 == std::string_view::npos ? tab1 : line.find('\t', tab1 + 1);
        if (tab2 == std::string_view::npos) {
            out.skipped.push_back({number, "not a rule"});
            continue;
        }
        const std::string_view action = line.substr(0, tab1);
        const std::string_view scope = line.substr(tab1 + 1, tab2 - tab1 - 1);
        const std::string_view target = line.substr(tab2 + 1);
        PortableRule rule;
        if (action == "allow") {
            rule.action = RuleAction::Allow;
        } else if (action == "block") {
            rule.action = RuleAction::Block;
        } else {
            out.skipped.push_back({number, "neither allow nor block"});
            continue;
        }
        if (scope == "page") {
            rule.scope = RuleScope::Page;
        } else if (scope == "site") {
            rule.scope = RuleScope::Site;
        } else if (scope == "program") {
            rule.scope = RuleScope::Program;
        } else {
            out.skipped.push_back({number, "no such scope"});
            continue;
        }
        if (target.empty() || target.find('\t') != std::string_view::npos) {
            out.skipped.push_back({number, target.empty() ? "nothing to apply it to" : "not a rule"});
            continue;
        }
        rule.target = std::string(target);
        // The same rule twice: the later line stands.
        const auto same = std::find_if(out.rules.begin(), out.rules.end(), [&](const PortableRule& r) {
            return r.scope == rule.scope && r.target == rule.target;
        });
        if (same != out.rules.end()) out.rules.erase(same);
        out.rules.push_back(std::move(rule));
    }
    if (!headed) out.error = "empty";
    return out;
}

std::string ImportPlan::Summary() const {
    std::string out = Plural(add.size(), "rule to add", "rules to add") + ", " +
                      std::to_string(change.size()) + " to change";
    if (!skipped.empty()) {
        out += ", " + Plural(skipped.size(), "line skipped", "lines skipped") + ":";
        for (std::size_t i = 0; i < skipped.size(); ++i) {
            out += (i ? "; line " : " line ") + std::to_string(skipped[i].line) + ", " + skipped[i].why;
        }
    }
    return out;
}

}  // namespace zemla

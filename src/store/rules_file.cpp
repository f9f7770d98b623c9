#include "store/rules_file.h"

#include <algorithm>

#include "store/site_host.h"
#include "store/site_store.h"

namespace zemla {
namespace {

std::string_view ScopeWord(PortableScope scope) {
    switch (scope) {
        case PortableScope::Page: return "page";
        case PortableScope::Site: return "site";
        case PortableScope::Program: return "program";
    }
    return "page";
}

// Tab, CR and LF would break the line apart; nothing stored holds them.
bool Writable(std::string_view target) {
    return !target.empty() && target.find_first_of("\t\r\n") == std::string_view::npos;
}

bool HasControl(std::string_view text) {
    return std::any_of(text.begin(), text.end(),
                       [](char c) { return static_cast<unsigned char>(c) < 0x20 || c == 0x7F; });
}

bool IsAsciiLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

// A rule from a file names what the store keys it by, or it is no rule: a
// page is a key below the program's own, and never its counts' key "Log" or
// a path that starts outside it; a site is a host as SiteHost gives it; a
// program is a full path (its drive's or a share's).
std::optional<std::string_view> TargetProblem(PortableScope scope, std::string_view target) {
    if (HasControl(target)) return "holds a control character";
    switch (scope) {
        case PortableScope::Page:
            if (!NamesAPage(target)) return "not a page";
            return std::nullopt;
        case PortableScope::Site: {
            const auto host = SiteHost("http://" + std::string(target) + "/");
            if (!host || *host != target) return "not a host";
            return std::nullopt;
        }
        case PortableScope::Program: {
            const bool drive = target.size() > 3 && IsAsciiLetter(target[0]) && target.substr(1, 2) == ":\\";
            const bool share = target.size() > 2 && target.starts_with("\\\\");
            if (!drive && !share) return "not a program's full path";
            return std::nullopt;
        }
    }
    return "no such scope";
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
            rule.scope = PortableScope::Page;
        } else if (scope == "site") {
            rule.scope = PortableScope::Site;
        } else if (scope == "program") {
            rule.scope = PortableScope::Program;
        } else {
            out.skipped.push_back({number, "no such scope"});
            continue;
        }
        if (target.empty() || target.find('\t') != std::string_view::npos) {
            out.skipped.push_back({number, target.empty() ? "nothing to apply it to" : "not a rule"});
            continue;
        }
        if (const auto problem = TargetProblem(rule.scope, target)) {
            out.skipped.push_back({number, std::string(*problem)});
            continue;
        }
        // A program is named by its path in lower case, as the store keeps it.
        rule.target = rule.scope == PortableScope::Program ? ProgramRuleName(target) : std::string(target);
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

// --- the rules in the store ------------------------------------------------

namespace {

StoredRule FromText(std::string_view text) {
    if (text == kRuleAllow) return StoredRule::Allow;
    if (text == kRuleBlock) return StoredRule::Block;
    return text == kNotFound ? StoredRule::None : StoredRule::Other;
}

BlockStatus StatusOf(RuleAction action) {
    return action == RuleAction::Allow ? BlockStatus::Allow : BlockStatus::Block;
}

}  // namespace

RegStatus RememberRule(const SiteStore& store, PortableScope scope, const std::string& target, BlockStatus status) {
    switch (scope) {
        case PortableScope::Page: return store.RememberRule(target, status);
        case PortableScope::Site: return store.RememberSiteRule(target, status);
        case PortableScope::Program: return store.RememberProgramRule(target, status);
    }
    return RegStatus::Failed;
}

RegStatus ForgetRule(const SiteStore& store, PortableScope scope, const std::string& target) {
    switch (scope) {
        case PortableScope::Page: return store.ForgetRule(target);
        case PortableScope::Site: return store.ForgetSiteRule(target);
        case PortableScope::Program: return store.ForgetProgramRule(target);
    }
    return RegStatus::Failed;
}

StoredRule ReadStoredRule(const SiteStore& store, PortableScope scope, const std::string& target) {
    switch (scope) {
        case PortableScope::Page: return FromText(store.ReadRule(target));
        case PortableScope::Site: return FromText(store.ReadSiteRule(target));
        case PortableScope::Program: {
            const auto status = store.ReadProgramRule(target);
            if (!status) return StoredRule::None;
            return *status == BlockStatus::Allow ? StoredRule::Allow : StoredRule::Block;
        }
    }
    return StoredRule::None;
}

std::vector<PortableRule> UserRules(const SiteStore& store) {
    std::vector<PortableRule> rules;
    auto taker = [&](PortableScope scope) {
        return [&rules, scope](std::vector<RulePage>& batch) {
            for (auto& row : batch) {
                const StoredRule stored = FromText(row.rule);
                // A name no line can hold is left out, so that the count said is the count written.
                if ((stored != StoredRule::Allow && stored != StoredRule::Block) || !Writable(row.url)) continue;
                rules.push_back({stored == StoredRule::Allow ? RuleAction::Allow : RuleAction::Block, scope,
                                 std::move(row.url)});
            }
            return true;
        };
    };
    store.PassRules({nullptr, taker(PortableScope::Page)});
    store.PassSiteRules({nullptr, taker(PortableScope::Site)});
    store.PassProgramRules({nullptr, taker(PortableScope::Program)});
    return rules;
}

ImportPlan PlanImport(const ParsedRulesFile& file, const SiteStore& store) {
    return PlanImport(file, [&store](PortableScope scope, const std::string& target) {
        return ReadStoredRule(store, scope, target);
    });
}

std::string ImportOutcome::Why() const {
    if (Done()) return {};
    std::string why = "the rule for " + failed + " could not be saved: " + std::string(WhyNot(status));
    if (notUndone > 0) {
        why += " " + Plural(notUndone, "rule", "rules") + " written before it could not be taken back.";
    }
    return why;
}

namespace {

SiteStore::RulePlace PlaceOf(const SiteStore& store, const PortableRule& rule) {
    switch (rule.scope) {
        case PortableScope::Page: return store.PagePlace(rule.target);
        case PortableScope::Site: return store.SitePlace(rule.target);
        case PortableScope::Program: return store.ProgramPlace(rule.target);
    }
    return store.PagePlace(rule.target);
}

}  // namespace

ImportOutcome ApplyImport(const SiteStore& store, const ImportPlan& plan) {
    // What each write found before it, to be put back should a later write
    // fail: the value as it was (or none), and only the keys the write
    // itself made. Nothing the import did not write is ever deleted.
    std::vector<SiteStore::PlaceBefore> written;
    written.reserve(plan.add.size() + plan.change.size());
    for (const auto* list : {&plan.add, &plan.change}) {
        for (const PortableRule& rule : *list) {
            SiteStore::PlaceBefore before = store.Look(PlaceOf(store, rule));
            const RegStatus status = RememberRule(store, rule.scope, rule.target, StatusOf(rule.action));
            if (status == RegStatus::Ok) {
                written.push_back(std::move(before));
                continue;
            }
            // A write that failed half-way may have made keys.
            (void)store.PutBack(before);
            ImportOutcome outcome{status, rule.target, 0};
            for (auto it = written.rbegin(); it != written.rend(); ++it) {
                if (store.PutBack(*it) != RegStatus::Ok) ++outcome.notUndone;
            }
            return outcome;
        }
    }
    return {};
}

}  // namespace zemla

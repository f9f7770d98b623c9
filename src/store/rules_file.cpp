#include "store/rules_file.h"

#include <algorithm>
#include <unordered_map>
#include <unordered_set>

#include "platform/text.h"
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
    for (std::size_t i = 0; i < text.size(); ++i) {
        const auto c = static_cast<unsigned char>(text[i]);
        if (c < 0x20 || c == 0x7F) return true;
        // C1, U+0080 to U+009F, in UTF-8.
        if (c == 0xC2 && i + 1 < text.size() && static_cast<unsigned char>(text[i + 1]) <= 0x9F) return true;
    }
    return false;
}

// The marks, embeddings, overrides and isolates that turn text round as it
// is shown: a name holding one may read as another in the question.
bool HasBidiMark(std::string_view text) {
    static constexpr std::string_view kMarks[] = {
        "\xD8\x9C",                                                            // U+061C
        "\xE2\x80\x8E", "\xE2\x80\x8F",                                        // U+200E, U+200F
        "\xE2\x80\xAA", "\xE2\x80\xAB", "\xE2\x80\xAC", "\xE2\x80\xAD", "\xE2\x80\xAE",  // U+202A-U+202E
        "\xE2\x81\xA6", "\xE2\x81\xA7", "\xE2\x81\xA8", "\xE2\x81\xA9",  // U+2066-U+2069
    };
    return std::any_of(std::begin(kMarks), std::end(kMarks),
                       [&](std::string_view mark) { return text.find(mark) != std::string_view::npos; });
}

bool IsAsciiLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

// A rule from a file names what the store keys it by, or it is no rule: a
// page is a key below the program's own, and never its counts' key "Log" or
// a path that starts outside it; a site is a host as SiteHost gives it; a
// program is a full path (its drive's or a share's).
std::optional<std::string_view> TargetProblem(PortableScope scope, std::string_view target) {
    // The registry keeps names in UTF-16: bytes that are no UTF-8 would come
    // out as another name, and two such names as the same one.
    if (Utf16ToUtf8(Utf8ToUtf16(target)) != target) return "not UTF-8 text";
    if (HasControl(target)) return "holds a control character";
    if (HasBidiMark(target)) return "holds a bidirectional mark";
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

// "200,000": a count with its thousands set apart.
std::string FormatCount(std::size_t n) {
    std::string digits = std::to_string(n);
    for (std::size_t at = digits.size(); at > 3; at -= 3) digits.insert(at - 3, ",");
    return digits;
}

std::string Plural(std::size_t n, std::string_view one, std::string_view many) {
    return FormatCount(n) + " " + std::string(n == 1 ? one : many);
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

ParsedRulesFile ParseRulesFile(std::string_view text, const RulesProgress& progress) {
    ParsedRulesFile out;
    if (text.starts_with("\xEF\xBB\xBF")) text.remove_prefix(3);
    const std::size_t total = text.size();
    std::size_t number = 0;
    bool headed = false;
    // Where each rule's scope and target stand in `out.rules`: the same rule
    // twice, and the later line stands.
    std::unordered_map<std::string, std::size_t> seen;
    std::size_t ruleLines = 0;
    const auto skip = [&out](std::size_t line, std::string_view why) {
        if (out.skippedCount++ < kSkippedLinesNamed) out.skipped.push_back({line, std::string(why)});
    };
    while (!text.empty()) {
        if (progress && number % 4096 == 0 && !progress(total - text.size(), total)) {
            out.stopped = true;
            return out;
        }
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
            skip(number, "not a rule");
            continue;
        }
        if (++ruleLines > kMaxRulesPerFile) {
            out.error = "more than " + FormatCount(kMaxRulesPerFile) + " rules, more than one file may hold";
            out.rules.clear();
            out.skipped.clear();
            out.skippedCount = 0;
            return out;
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
            skip(number, "neither allow nor block");
            continue;
        }
        if (scope == "page") {
            rule.scope = PortableScope::Page;
        } else if (scope == "site") {
            rule.scope = PortableScope::Site;
        } else if (scope == "program") {
            rule.scope = PortableScope::Program;
        } else {
            skip(number, "no such scope");
            continue;
        }
        if (target.empty() || target.find('\t') != std::string_view::npos) {
            skip(number, target.empty() ? "nothing to apply it to" : "not a rule");
            continue;
        }
        if (const auto problem = TargetProblem(rule.scope, target)) {
            skip(number, *problem);
            continue;
        }
        // A program is named by its path in lower case, as the store keeps it.
        rule.target = rule.scope == PortableScope::Program ? ProgramRuleName(target) : std::string(target);
        std::string key(ScopeWord(rule.scope));
        key += '\t';
        key += rule.target;
        const auto [at, fresh] = seen.try_emplace(std::move(key), out.rules.size());
        if (fresh) {
            out.rules.push_back(std::move(rule));
        } else {
            out.rules[at->second] = std::move(rule);
        }
    }
    if (!headed) out.error = "empty";
    return out;
}

std::string ImportPlan::Summary() const {
    std::string out = Plural(add.size(), "rule to add", "rules to add") + ", " +
                      FormatCount(change.size()) + " to change";
    if (skippedCount > 0) {
        out += ", " + Plural(skippedCount, "line skipped", "lines skipped") + ":";
        for (std::size_t i = 0; i < skipped.size(); ++i) {
            out += (i ? "; line " : " line ") + std::to_string(skipped[i].line) + ", " + skipped[i].why;
        }
        if (skippedCount > skipped.size()) out += "; and " + FormatCount(skippedCount - skipped.size()) + " more";
    }
    return out;
}

namespace {

// A rule as the question names it; a long name is cut short.
std::string Named(const PortableRule& rule) {
    constexpr std::size_t kLongest = 100;
    std::string target = rule.target;
    if (target.size() > kLongest) {
        std::size_t cut = kLongest;
        // Not inside a UTF-8 sequence.
        while (cut > 0 && (static_cast<unsigned char>(target[cut]) & 0xC0) == 0x80) --cut;
        target = target.substr(0, cut) + "\xE2\x80\xA6";
    }
    switch (rule.scope) {
        case PortableScope::Page: return "the page " + target;
        case PortableScope::Site: return "every page of the site " + target;
        case PortableScope::Program: return "every page shown in the program " + target;
    }
    return target;
}

std::string_view ActionWord(StoredRule rule) {
    switch (rule) {
        case StoredRule::Allow: return "allowed";
        case StoredRule::Block: return "blocked";
        case StoredRule::None:
        case StoredRule::Other: break;
    }
    return "neither allowed nor blocked";
}

}  // namespace

std::string ImportPlan::Details() const {
    std::string out;
    std::size_t allows = 0;
    for (const PortableRule& rule : add) {
        if (rule.action != RuleAction::Allow) continue;
        if (allows++ == 0) out += "Pop-ups to be allowed:";
        if (allows <= kRulesNamed) out += "\n    " + Named(rule);
    }
    if (allows > kRulesNamed) out += "\n    and " + FormatCount(allows - kRulesNamed) + " more";
    for (std::size_t i = 0; i < change.size(); ++i) {
        if (i == 0) out += std::string(out.empty() ? "" : "\n\n") + "Rules to be changed:";
        if (i >= kRulesNamed) {
            out += "\n    and " + FormatCount(change.size() - kRulesNamed) + " more";
            break;
        }
        const StoredRule was = i < changedFrom.size() ? changedFrom[i] : StoredRule::Other;
        const StoredRule now = change[i].action == RuleAction::Allow ? StoredRule::Allow : StoredRule::Block;
        out += "\n    " + Named(change[i]) + ": " + std::string(ActionWord(was)) + ", to be " +
               std::string(ActionWord(now));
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

ImportPlan PlanImport(const ParsedRulesFile& file, const SiteStore& store, const RulesProgress& progress) {
    return PlanImport(
        file, [&store](PortableScope scope, const std::string& target) { return ReadStoredRule(store, scope, target); },
        progress);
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
    // The keys above the rules (the program's own, say), looked for once.
    std::unordered_set<std::string> present;
    const auto undo = [&](RegStatus status, const std::string& target) {
        ImportOutcome outcome{status, target, 0};
        for (auto it = written.rbegin(); it != written.rend(); ++it) {
            if (store.PutBack(*it) != RegStatus::Ok) ++outcome.notUndone;
        }
        return outcome;
    };
    for (const auto* list : {&plan.add, &plan.change}) {
        for (const PortableRule& rule : *list) {
            if (list == &plan.add && rule.scope == PortableScope::Page) {
                // A new page nearly always has no key yet: made and written
                // in one step, with nothing to look at first.
                std::optional<SiteStore::PlaceBefore> made;
                const RegStatus status = store.RememberPageRuleInNewKey(rule.target, StatusOf(rule.action), made);
                if (status != RegStatus::Ok) return undo(status, rule.target);
                if (made) {
                    written.push_back(std::move(*made));
                    continue;
                }
            }
            SiteStore::PlaceBefore before = store.Look(PlaceOf(store, rule), &present);
            const RegStatus status =
                rule.scope == PortableScope::Page
                    ? store.RememberPageRuleLookedAt(rule.target, before, StatusOf(rule.action))
                    : RememberRule(store, rule.scope, rule.target, StatusOf(rule.action));
            if (status == RegStatus::Ok) {
                written.push_back(std::move(before));
                continue;
            }
            // A write that failed half-way may have made keys.
            (void)store.PutBack(before);
            return undo(status, rule.target);
        }
    }
    return {};
}

}  // namespace zemla

#include "shell/policy_rows.h"

namespace zemla {
namespace {

std::string ValueText(const PolicySpec& spec, std::uint32_t value) {
    const std::string number = std::to_string(value);
    if (spec.kind == PolicyKind::Choice) {
        static constexpr const char* kChoices[] = {"", "allow", "block", "ask"};
        return number + " (" + kChoices[value <= 3 ? value : 0] + ")";
    }
    return number + (value ? " (on)" : " (off)");
}

}  // namespace

std::vector<PolicyRow> PolicyRows(const Policies& policies) {
    std::vector<PolicyRow> rows;
    for (const PolicySpec& spec : kPolicies) {
        const std::string name(spec.name);
        if (spec.kind != PolicyKind::PatternList) {
            if (const auto value = policies.Value(spec.policy)) {
                rows.push_back({name, ValueText(spec, value->value), std::string(ScopeText(value->from)),
                                std::string(spec.caption)});
            }
            continue;
        }
        const bool block = spec.policy == Policy::PopupsBlockedForUrls;
        for (const PolicyRule& rule : policies.Rules()) {
            if (rule.block != block) continue;
            rows.push_back({name, rule.text, std::string(ScopeText(rule.from)), block ? "Blocks" : "Allows"});
        }
        for (const SkippedPattern& skipped : policies.Skipped()) {
            if (skipped.list != spec.policy) continue;
            rows.push_back({name, skipped.text, std::string(ScopeText(skipped.from)),
                            "Skipped (entry " + skipped.valueName + "): " + skipped.why, true});
        }
    }
    return rows;
}

}  // namespace zemla

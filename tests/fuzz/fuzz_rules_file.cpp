// A rules file from anyone, parsed and imported into a seeded in-memory
// registry: what is kept of bad lines stays bounded, no rule comes twice,
// what parses is written and read back the same, and an import that fails
// leaves the registry exactly as it found it (every key, every value's type
// and bytes). The first byte picks which write the registry refuses.
#include <cstdint>
#include <set>
#include <string>

#include "fake_registry.h"
#include "fuzz_check.h"
#include "store/registry.h"
#include "store/rules_file.h"
#include "store/site_store.h"

using namespace zemla;

namespace {

class FixedClock : public IClock {
public:
    CivilDate Today() override { return {2026, 12, 12}; }
    std::string ShortDate(const CivilDate&) override { return "12/12/2026"; }
};


// Every key and value below `path`, in the registry's order, as text.
void Dump(IRegistry& reg, Root root, const std::string& path, std::string& out) {
    out += "[" + path + "]\n";
    for (std::uint32_t i = 0;; ++i) {
        const auto value = reg.EnumValue(root, path, i, 1 << 16);
        if (!value) break;
        out += value->name + "=" + std::to_string(value->data.type) + ":" +
               std::string(value->data.bytes.begin(), value->data.bytes.end()) + "\n";
    }
    for (std::uint32_t i = 0;; ++i) {
        const auto key = reg.EnumKey(root, path, i);
        if (!key) break;
        Dump(reg, root, path + "\\" + *key, out);
    }
}

std::string Everything(IRegistry& reg) {
    std::string out;
    Dump(reg, Root::CurrentUser, "Software", out);
    return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    std::string text(reinterpret_cast<const char*>(data) + 1, size - 1);
    // Most inputs would stop at the first line: most are given the right one.
    if (data[0] & 0x80) text = std::string(kRulesFileHeader) + "\n" + text;

    const ParsedRulesFile parsed = ParseRulesFile(text);
    FUZZ_CHECK(parsed.skipped.size() <= kSkippedLinesNamed);
    FUZZ_CHECK(parsed.skipped.size() <= parsed.skippedCount);
    FUZZ_CHECK(parsed.rules.size() <= kMaxRulesPerFile);
    if (parsed.error) {
        FUZZ_CHECK(parsed.rules.empty());
        return 0;
    }
    std::set<std::pair<PortableScope, std::string>> seen;
    for (const PortableRule& rule : parsed.rules) {
        FUZZ_CHECK(seen.insert({rule.scope, rule.target}).second);
    }
    const ParsedRulesFile again = ParseRulesFile(FormatRulesFile(parsed.rules));
    FUZZ_CHECK(!again.error && again.skippedCount == 0);
    FUZZ_CHECK(again.rules == parsed.rules);

    test::FailingRegistry fake;
    FixedClock clock;
    const RegistryAccess access{fake, clock};
    const SiteStore store{access};
    // Rules of each kind, another program's key under the maker's and a page
    // below another page: what a failed import must leave.
    (void)store.RememberRule("http://kept.example/", BlockStatus::Allow);
    (void)store.RememberRule("http://nest.example/", BlockStatus::Block);
    (void)store.RememberRule("http://nest.example/\\page", BlockStatus::Allow);
    (void)store.RememberSiteRule("kept.example", BlockStatus::Block);
    (void)store.RememberProgramRule("c:\\tools\\kept.exe", BlockStatus::Allow);
    (void)fake.SetValue(Root::CurrentUser, "Software\\Fendrel\\OtherApp\\Window", "Pos", StringData("1,2"), false);
    (void)fake.SetValue(Root::CurrentUser, "Software\\Fendrel\\http://odd.example/", "BlockStatus", DwordData(7),
                        false);
    fake.failAt = data[0] & 0x0F;
    const std::string before = Everything(fake);

    const ImportPlan plan = PlanImport(parsed, store);
    FUZZ_CHECK(plan.add.size() + plan.change.size() + plan.unchanged == parsed.rules.size());
    FUZZ_CHECK(plan.Summary().size() < 2000);
    const ImportOutcome outcome = ApplyImport(store, plan);
    if (!outcome.Done()) {
        if (outcome.notUndone == 0) FUZZ_CHECK(Everything(fake) == before);
        return 0;
    }
    for (const auto* list : {&plan.add, &plan.change}) {
        for (const PortableRule& rule : *list) {
            const StoredRule now = ReadStoredRule(store, rule.scope, rule.target);
            FUZZ_CHECK(now == (rule.action == RuleAction::Allow ? StoredRule::Allow : StoredRule::Block));
        }
    }
    return 0;
}

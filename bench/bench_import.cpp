// Importing a rules file of 100,000 page rules under Wine, beside a floor
// measured in the same run: the same values written straight through the
// same registry port, one call each. The import reads the file, checks
// every line, weighs each rule against what is stored and writes all of it
// with what it needs to take it back; the ratio says what that costs.
#include <windows.h>

#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "platform/win32/win_clock.h"
#include "store/registry.h"
#include "store/rules_file.h"
#include "store/site_store.h"
#include "store/win32/win_registry.h"

using namespace zemla;
using Clock = std::chrono::steady_clock;

namespace {

constexpr int kRules = 100000;

std::string Page(int i) { return "http://page" + std::to_string(i) + ".example/p?id=" + std::to_string(i); }

void Clean(win::WinRegistry& registry) { (void)registry.DeleteTree(Root::CurrentUser, kProgramKey); }

double Seconds(Clock::time_point from) { return std::chrono::duration<double>(Clock::now() - from).count(); }

}  // namespace

int main() {
    win::WinRegistry registry;
    win::WinClock clock;
    const RegistryAccess access{registry, clock};
    std::string file(kRulesFileHeader);
    file += '\n';
    for (int i = 0; i < kRules; ++i) file += (i % 3 ? "block\tpage\t" : "allow\tpage\t") + Page(i) + "\n";

    double floorBest = 1e300, importBest = 1e300;
    for (int round = 0; round < 2; ++round) {
        Clean(registry);
        auto start = Clock::now();
        for (int i = 0; i < kRules; ++i) {
            const std::uint32_t status = i % 3 ? 2 : 1;
            if (registry.SetValue(Root::CurrentUser, std::string(kProgramKey) + Page(i), "BlockStatus",
                                  DwordData(status), true) != RegStatus::Ok) {
                std::printf("floor: write %d failed\n", i);
                return 1;
            }
        }
        const double floor = Seconds(start);
        Clean(registry);

        start = Clock::now();
        const SiteStore store{access};
        const ParsedRulesFile parsed = ParseRulesFile(file);
        const ImportPlan plan = PlanImport(parsed, store);
        const ImportOutcome outcome = ApplyImport(store, plan);
        const double import = Seconds(start);
        if (!outcome.Done() || plan.add.size() != static_cast<std::size_t>(kRules)) {
            std::printf("import failed: %s\n", outcome.Why().c_str());
            return 1;
        }
        std::printf("round %d: floor %.2f s, import %.2f s (%.2fx)\n", round + 1, floor, import, import / floor);
        floorBest = std::min(floorBest, floor);
        importBest = std::min(importBest, import);
    }
    Clean(registry);
    std::printf("%-48s %8.2f s\n", "100,000 page rules written straight (floor)", floorBest);
    std::printf("%-48s %8.2f s\n", "100,000 page rules imported", importBest);
    std::printf("%-48s %8.2fx (goal at most 1.5x)\n", "import / floor", importBest / floorBest);
    return 0;
}

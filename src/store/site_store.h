#pragma once
// The program's remembered data: a rule per page, a count per page of the
// pop-ups blocked there, and the date since which counting runs.
//
// The data lives under HKEY_LOCAL_MACHINE\Software\Fendrel. A user who may
// not write there would lose every rule and count without a word, so the
// root is chosen once at start-up: the machine-wide key when it is writable,
// else the same path under HKEY_CURRENT_USER. Every reader and writer goes
// through one SiteStore and so through the one root.
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "store/registry.h"

namespace zemla {

inline constexpr std::string_view kProgramKey = "Software\\Fendrel\\";
inline constexpr std::string_view kLogKey = "Software\\Fendrel\\Log";
inline constexpr std::string_view kRuleAllow = "001";
inline constexpr std::string_view kRuleBlock = "002";

enum class BlockStatus : std::uint32_t { Allow = 1, Block = 2 };

struct LoggedPage {
    std::string url;
    std::string count;  // as stored
};

class SiteStore {
public:
    SiteStore(const RegistryAccess& registry, Root dataRoot);

    // Machine-wide when writable there, else the current user's.
    static Root ChooseDataRoot(IRegistry& registry);

    Root DataRoot() const { return root_; }

    // The rule text as stored: "001", "002", another text or "Not Found".
    std::string ReadRule(std::string_view url) const;
    void RememberRule(std::string_view url, BlockStatus status) const;
    void ForgetRule(std::string_view url) const;

    std::string ReadCount(std::string_view url) const;
    // Adds `blocks` to the page's count.
    void CountBlocked(std::string_view url, int blocks = 1) const;

    std::string ReadDate() const;
    void StampDateIfMissing() const;
    void WipeLog() const;

    // Pages with a site key, in registry order ("Log" is not a page).
    std::vector<std::string> ListRulePages() const;
    // Every counted page, in registry order, with its count as stored.
    std::vector<LoggedPage> ListCounts() const;

private:
    const RegistryAccess& reg_;
    Root root_;
    // The program key, held open: a pop-up decision reads and writes below it
    // without opening its path from the root each time.
    std::unique_ptr<IRegistryKey> home_;
};

// How a stored count reads: the number it begins with, else 0.
double CountValue(std::string_view text);

}  // namespace zemla

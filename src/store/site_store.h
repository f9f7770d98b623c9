#pragma once
// The program's remembered data: a rule per page, a count per page of the
// pop-ups blocked there, and the date since which counting runs.
//
// The data lives in the user's own key, HKEY_CURRENT_USER\Software\Fendrel,
// whatever the elevation of the start: a program started once elevated (at
// the end of an installer, say) and then as usual must find the same rules
// and counts. Every reader and writer goes through one SiteStore.
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "store/registry.h"

namespace zemla {

inline constexpr std::string_view kProgramKey = "Software\\Fendrel\\";
inline constexpr std::string_view kLogKey = "Software\\Fendrel\\Log";
// Rules for a whole site, one key per host, in the program's own key: never
// among the pages of the data root.
inline constexpr std::string_view kSitesKey = "Software\\Zemla Pop-Ups\\Sites\\";
// Rules for a program that hosts the browser engine, as DWORD values of one
// key, each named by the program's image path in lower case (a value name may
// hold backslashes; a key name may not).
inline constexpr std::string_view kProgramsKey = "Software\\Zemla Pop-Ups\\Programs";
inline constexpr std::string_view kRuleAllow = "001";
inline constexpr std::string_view kRuleBlock = "002";

enum class BlockStatus : std::uint32_t { Allow = 1, Block = 2 };

struct LoggedPage {
    std::string url;
    std::string count;  // as stored
};

struct RulePage {
    std::string url;
    std::string rule;  // as ReadRule gives it
};

// A pass over a stored list through a key opened for the pass alone, so
// that it may run on a thread of its own while the program goes on reading
// and writing. `expect` hears first how many entries the key holds; `take`
// is handed the rows a batch at a time (it may move them out) and answers
// whether to go on.
template <class Row>
struct ListPass {
    std::function<void(std::size_t entries)> expect;
    std::function<bool(std::vector<Row>& batch)> take;
    std::size_t firstBatch = 64;  // a screenful, as soon as it is read
    std::size_t batch = 2048;
};

class SiteStore {
public:
    explicit SiteStore(const RegistryAccess& registry, Root dataRoot = Root::CurrentUser);

    Root DataRoot() const { return root_; }
    // The same store through keys of its own, for another thread to read.
    SiteStore Twin() const { return SiteStore(reg_, root_); }

    // The rule text as stored: "001", "002", another text or "Not Found".
    std::string ReadRule(std::string_view url) const;
    RegStatus RememberRule(std::string_view url, BlockStatus status) const;
    // Deletes the page's key with everything under it (an address with "\"
    // makes nested keys) when all of it is rules; a key that also holds
    // something else (another program's, under the maker's key) loses only
    // its rule. A page without a key is forgotten already.
    RegStatus ForgetRule(std::string_view url) const;
    // Whether a page's rule may be written: every key on its path that is
    // there already holds rules and nothing else.
    bool PageKeyFree(std::string_view url) const;

    // A site's rule, keyed by its host (SiteHost), read as ReadRule reads.
    std::string ReadSiteRule(std::string_view host) const;
    RegStatus RememberSiteRule(std::string_view host, BlockStatus status) const;
    RegStatus ForgetSiteRule(std::string_view host) const;

    std::string ReadCount(std::string_view url) const;
    // Adds `blocks` to the page's count.
    RegStatus CountBlocked(std::string_view url, int blocks = 1) const;

    std::string ReadDate() const;
    RegStatus StampDateIfMissing() const;
    // Deletes every count and stamps today's date; the rules stay.
    RegStatus WipeLog() const;

    // Pages with a site key, in registry order ("Log" is not a page).
    std::vector<std::string> ListRulePages() const;
    // Every counted page, in registry order, with its count as stored.
    std::vector<LoggedPage> ListCounts() const;
    // The same lists, each rule and count read once in the same pass.
    void PassRules(const ListPass<RulePage>& pass) const;
    void PassCounts(const ListPass<LoggedPage>& pass) const;
    // The site rules the same way; RulePage::url holds the host.
    void PassSiteRules(const ListPass<RulePage>& pass) const;

    // A program's rule, named by its image path as ProgramRuleName gives it.
    std::optional<BlockStatus> ReadProgramRule(std::string_view path) const;  // nullopt: none, or not 1/2
    RegStatus RememberProgramRule(std::string_view path, BlockStatus status) const;
    RegStatus ForgetProgramRule(std::string_view path) const;  // absent: already forgotten
    // The program rules like the site rules: RulePage::url holds the path,
    // RulePage::rule holds kRuleAllow for 1, kRuleBlock for 2 and the number
    // in decimal for anything else.
    void PassProgramRules(const ListPass<RulePage>& pass) const;

    // Where a rule of each kind is kept, and what is there now, so that a
    // write can be taken back exactly: the value as it was, and the keys the
    // write made (deleted again, deepest first, only while empty).
    struct RulePlace {
        Root root = Root::CurrentUser;
        std::string key;    // from the root, no trailing separator
        std::string value;  // the value's name
    };
    RulePlace PagePlace(std::string_view url) const;
    RulePlace SitePlace(std::string_view host) const;
    RulePlace ProgramPlace(std::string_view path) const;
    struct PlaceBefore {
        RulePlace place;
        RegRead value = RegStatus::Missing;
        std::vector<std::string> missingKeys;  // outermost first
    };
    // `present`: keys known to be there, during a run of writes that keeps
    // it (an import), not opened again; keys found there are added.
    PlaceBefore Look(RulePlace place, std::unordered_set<std::string>* present = nullptr) const;
    // A page's rule at the place Look has just seen: when none of the page's
    // own keys was there, nothing under them can stand in its way and it is
    // written at once; else as RememberRule writes it.
    RegStatus RememberPageRuleLookedAt(std::string_view url, const PlaceBefore& before, BlockStatus status) const;
    // A page's rule, when the page's key is not there yet, written into the
    // key made for it in the same step (an import's thousands of new pages):
    // `before` then says how to take it back. Nothing is written, with Ok,
    // when the key was there or the name makes more than one key; the rule
    // then goes by Look and RememberPageRuleLookedAt.
    RegStatus RememberPageRuleInNewKey(std::string_view url, BlockStatus status,
                                       std::optional<PlaceBefore>& before) const;
    RegStatus PutBack(const PlaceBefore& before) const;

private:
    bool HoldsOnlyRules(Root root, const std::string& path, int depth) const;
    const RegistryAccess& reg_;
    Root root_;
    // The program key, held open: a pop-up decision reads and writes below it
    // without opening its path from the root each time.
    std::unique_ptr<IRegistryKey> home_;
    std::unique_ptr<IRegistryKey> sites_;
    std::unique_ptr<IRegistryKey> programs_;
};

// Whether a page's rule may go by this name: a key of its own below the
// program's, neither that key itself nor "Log", which holds the counts,
// however it is spelled.
bool NamesAPage(std::string_view url);

// The name a program's rule goes by: its UTF-8 image path lower-cased as the
// registry compares names, ASCII and the Latin letters of Latin-1 and
// Latin Extended-A, so that one program has one rule however its path is
// spelled.
std::string ProgramRuleName(std::string_view path);

// How a stored count reads: the number it begins with, else 0.
double CountValue(std::string_view text);

// Earlier versions kept the data in the machine's key when they could write
// there. At a start that finds the user's key empty and the machine's key
// holding rules or counts, they are copied into the user's key, once; the
// machine's key is left as it is and never written again.
enum class HomeMove { NothingToCopy, Copied, DoneBefore, Failed };
HomeMove CopyMachineDataOnce(IRegistry& registry);

}  // namespace zemla

#include "store/site_store.h"

#include "platform/text.h"

namespace zemla {
namespace {

constexpr std::string_view kRuleValue = "BlockStatus";
constexpr std::string_view kDateValue = "Date";
constexpr std::string_view kLogName = "Log";

// Where the user's key records that the machine's data was looked at.
constexpr std::string_view kProgramState = "Software\\Zemla Pop-Ups";
constexpr std::string_view kCopiedValue = "MachineDataCopied";

std::string SiteKey(std::string_view url) {
    std::string path(kProgramKey);
    path += url;
    return path;
}

// The reader's text for what an open key gave: "Not Found" for nothing.
std::string ValueText(const RegRead& read) {
    return read ? RegDataText(*read, true) : std::string(kNotFound);
}

// A key that is not there needs no deleting.
RegStatus DeletedOrGone(RegStatus status) {
    return status == RegStatus::Missing ? RegStatus::Ok : status;
}

RegStatus Worse(RegStatus a, RegStatus b) { return a != RegStatus::Ok ? a : b; }

}  // namespace

double CountValue(std::string_view text) { return LeadingNumber(text); }

SiteStore::SiteStore(const RegistryAccess& registry, Root dataRoot)
    : reg_(registry),
      root_(dataRoot),
      home_(OpenOrPathKey(registry.Port(), dataRoot, kProgramKey)),
      sites_(OpenOrPathKey(registry.Port(), Root::CurrentUser, kSitesKey)),
      programs_(OpenOrPathKey(registry.Port(), Root::CurrentUser, kProgramsKey)) {}

std::string SiteStore::ReadRule(std::string_view url) const {
    return ValueText(home_->QueryValue(std::string(url) + "\\", kRuleValue, kRegistryBufferBytes));
}

namespace {
// A site is named by a key of its own below the list's: an empty name would
// name the list's key itself, and forgetting it every rule.
bool NamesNothing(std::string_view name) { return name.find_first_not_of('\\') == std::string_view::npos; }
}  // namespace

bool NamesAPage(std::string_view url) {
    // The key the name begins with, compared as the registry compares names.
    const std::string_view first = url.substr(0, url.find('\\'));
    return !first.empty() && !EqualsAsciiNoCase(first, kLogName);
}

// A key the registry nests deeper than this is no page's.
constexpr int kDeepestPage = 64;

bool SiteStore::HoldsOnlyRules(Root root, const std::string& path, int depth) const {
    if (depth > kDeepestPage) return false;
    const auto key = reg_.Port().OpenToRead(root, path);
    if (!key) return true;  // nothing there
    const RegKeySizes sizes = key->Sizes();
    if (sizes.values > 1) return false;
    if (sizes.values == 1) {
        const auto value = key->EnumValue(0, 8);
        if (!value || !EqualsAsciiNoCase(value->name, kRuleValue)) return false;
    }
    for (std::uint32_t i = 0; i < sizes.subkeys; ++i) {
        const auto name = key->EnumKey(i);
        if (!name || !HoldsOnlyRules(root, path + "\\" + *name, depth + 1)) return false;
    }
    return true;
}

bool SiteStore::PageKeyFree(std::string_view url) const {
    // Each key on the path below the program's own, outermost first.
    std::string path(kProgramKey);
    path.pop_back();
    std::size_t from = 0;
    while (from <= url.size()) {
        const std::size_t end = std::min(url.find('\\', from), url.size());
        if (end > from) {
            path += '\\';
            path += url.substr(from, end - from);
            if (!reg_.Port().OpenToRead(root_, path)) return true;  // nor anything below it
            if (!HoldsOnlyRules(root_, path, 0)) return false;
        }
        from = end + 1;
    }
    return true;
}

RegStatus SiteStore::RememberRule(std::string_view url, BlockStatus status) const {
    if (!NamesAPage(url)) return RegStatus::Failed;
    // Another program's key under the maker's name is never taken for a page.
    if (!PageKeyFree(url)) return RegStatus::Refused;
    return home_->SetValue(std::string(url) + "\\", kRuleValue, DwordData(static_cast<std::uint32_t>(status)),
                           true);
}

RegStatus SiteStore::ForgetRule(std::string_view url) const {
    if (!NamesAPage(url)) return RegStatus::Ok;  // never every rule, nor the counts
    std::string path = SiteKey(url);
    while (!path.empty() && path.back() == '\\') path.pop_back();
    if (HoldsOnlyRules(root_, path, 0)) return DeletedOrGone(reg_.Port().DeleteTree(root_, path));
    return DeletedOrGone(reg_.Port().DeleteValue(root_, path, kRuleValue));
}

namespace {
std::string WithoutTrailingSeparator(std::string path) {
    while (!path.empty() && path.back() == '\\') path.pop_back();
    return path;
}
}  // namespace

SiteStore::RulePlace SiteStore::PagePlace(std::string_view url) const {
    return {root_, WithoutTrailingSeparator(SiteKey(url)), std::string(kRuleValue)};
}

SiteStore::RulePlace SiteStore::SitePlace(std::string_view host) const {
    return {Root::CurrentUser, WithoutTrailingSeparator(std::string(kSitesKey) + std::string(host)),
            std::string(kRuleValue)};
}

SiteStore::RulePlace SiteStore::ProgramPlace(std::string_view path) const {
    return {Root::CurrentUser, std::string(kProgramsKey), std::string(path)};
}

SiteStore::PlaceBefore SiteStore::Look(RulePlace place, std::unordered_set<std::string>* present) const {
    PlaceBefore before;
    IRegistry& reg = reg_.Port();
    if (const auto opened = reg.OpenToRead(place.root, place.key)) {
        before.value = opened->QueryValue("", place.value, kRegistryBufferBytes);
    } else {
        // The key is not there: which of the keys above it are not either,
        // looked for from the deepest up (the program's own key is nearly
        // always there, and ends the search at once).
        std::vector<std::string> paths;
        std::string path;
        std::size_t from = 0;
        const std::string& key = place.key;
        while (from <= key.size()) {
            const std::size_t end = std::min(key.find('\\', from), key.size());
            if (end > from) {
                if (!path.empty()) path += '\\';
                path += key.substr(from, end - from);
                paths.push_back(path);
            }
            from = end + 1;
        }
        std::size_t missing = paths.size();
        if (missing > 0) --missing;  // the key itself
        while (missing > 0) {
            const std::string& above = paths[missing - 1];
            if (present && present->contains(above)) break;
            if (reg.OpenToRead(place.root, above)) {
                if (present) present->insert(above);
                break;
            }
            --missing;
        }
        before.missingKeys.assign(std::make_move_iterator(paths.begin() + static_cast<std::ptrdiff_t>(missing)),
                                  std::make_move_iterator(paths.end()));
    }
    before.place = std::move(place);
    return before;
}

RegStatus SiteStore::RememberPageRuleLookedAt(std::string_view url, const PlaceBefore& before,
                                              BlockStatus status) const {
    if (!NamesAPage(url)) return RegStatus::Failed;
    std::size_t own = 0;
    for (std::size_t from = 0; from <= url.size();) {
        const std::size_t end = std::min(url.find('\\', from), url.size());
        if (end > from) ++own;
        from = end + 1;
    }
    if (before.place.root != root_ || before.missingKeys.size() < own) return RememberRule(url, status);
    return home_->SetValue(std::string(url) + "\\", kRuleValue, DwordData(static_cast<std::uint32_t>(status)),
                           true);
}

RegStatus SiteStore::RememberPageRuleInNewKey(std::string_view url, BlockStatus status,
                                              std::optional<PlaceBefore>& before) const {
    before.reset();
    if (!NamesAPage(url) || url.find('\\') != std::string_view::npos) return RegStatus::Ok;
    bool made = false;
    const RegStatus written =
        home_->SetValueInNewKey(url, kRuleValue, DwordData(static_cast<std::uint32_t>(status)), true, made);
    if (made) {
        RulePlace place = PagePlace(url);
        std::vector<std::string> keys{place.key};
        before = PlaceBefore{std::move(place), RegStatus::Missing, std::move(keys)};
    }
    return written;
}

RegStatus SiteStore::PutBack(const PlaceBefore& before) const {
    IRegistry& reg = reg_.Port();
    const RulePlace& place = before.place;
    RegStatus result = RegStatus::Ok;
    if (before.value) {
        result = reg.SetValue(place.root, place.key, place.value, *before.value, true);
    } else if (before.value.Status() == RegStatus::Missing) {
        result = DeletedOrGone(reg.DeleteValue(place.root, place.key, place.value));
    } else {
        // What stood there could not be read, so it cannot be put back.
        result = RegStatus::Failed;
    }
    // A key this write made goes again, but only while it is empty: what
    // came into it since (another rule of the same import, another
    // program's value) stays, and so do the keys above it.
    for (auto it = before.missingKeys.rbegin(); it != before.missingKeys.rend(); ++it) {
        const auto key = reg.OpenToRead(place.root, *it);
        if (!key) continue;
        const RegKeySizes sizes = key->Sizes();
        if (sizes.values != 0 || sizes.subkeys != 0) break;
        if (reg.DeleteKey(place.root, *it) != RegStatus::Ok) {
            result = Worse(result, RegStatus::Failed);
            break;
        }
    }
    return result;
}

std::string SiteStore::ReadSiteRule(std::string_view host) const {
    return ValueText(sites_->QueryValue(std::string(host) + "\\", kRuleValue, kRegistryBufferBytes));
}

RegStatus SiteStore::RememberSiteRule(std::string_view host, BlockStatus status) const {
    if (NamesNothing(host)) return RegStatus::Failed;
    return sites_->SetValue(std::string(host) + "\\", kRuleValue, DwordData(static_cast<std::uint32_t>(status)),
                            true);
}

RegStatus SiteStore::ForgetSiteRule(std::string_view host) const {
    if (NamesNothing(host)) return RegStatus::Ok;  // never the whole list
    return DeletedOrGone(reg_.Port().DeleteTree(Root::CurrentUser, std::string(kSitesKey) + std::string(host)));
}

std::string SiteStore::ReadCount(std::string_view url) const {
    return ValueText(home_->QueryValue(kLogName, url, kRegistryBufferBytes));
}

RegStatus SiteStore::CountBlocked(std::string_view url, int blocks) const {
    const double count = CountValue(ReadCount(url)) + blocks;
    return home_->SetValue(kLogName, url, StringData(reg_.VariantText(count)), true);
}

std::string SiteStore::ReadDate() const {
    return ValueText(home_->QueryValue("", kDateValue, kRegistryBufferBytes));
}

RegStatus SiteStore::StampDateIfMissing() const {
    if (ReadDate() != kNotFound) return RegStatus::Ok;
    return home_->SetValue("", kDateValue, StringData(reg_.VariantText(reg_.Today())), true);
}

RegStatus SiteStore::WipeLog() const {
    const RegStatus deleted = DeletedOrGone(reg_.DeleteRegistryKey(root_, kLogKey));
    const RegStatus dated = home_->SetValue("", kDateValue, StringData(reg_.VariantText(reg_.Today())), true);
    return Worse(deleted, dated);
}

namespace {

// Reads rows with `next` until it has none, handing them over in batches.
// An entry read twice in a row is dropped: an entry added before the pass's
// place in a sorted key moves the rest along by one.
template <class Row, class Next>
void RunPass(const ListPass<Row>& pass, std::size_t entries, Next next) {
    if (pass.expect) pass.expect(entries);
    std::vector<Row> batch;
    std::size_t limit = pass.firstBatch;
    std::string previous;
    for (std::uint32_t i = 0;; ++i) {
        std::optional<Row> row = next(i);
        if (!row) break;
        if (row->url.empty() || row->url == previous) continue;
        previous = row->url;
        batch.push_back(std::move(*row));
        if (batch.size() >= limit) {
            if (!pass.take(batch)) return;
            batch.clear();
            limit = pass.batch;
        }
    }
    if (!batch.empty()) pass.take(batch);
}

}  // namespace

void SiteStore::PassRules(const ListPass<RulePage>& pass) const {
    const auto key = reg_.Port().OpenToRead(root_, kProgramKey);
    if (!key) return RunPass(pass, 0, [](std::uint32_t) { return std::optional<RulePage>(); });
    RunPass(pass, key->Sizes().subkeys, [&](std::uint32_t i) -> std::optional<RulePage> {
        auto name = key->EnumKey(i);
        if (!name) return std::nullopt;
        // "Log" holds the counts; it is not a page.
        if (*name == kLogName) return RulePage{};
        const RegRead read = key->QueryValue(*name + "\\", kRuleValue, kRegistryBufferBytes);
        // A key without a rule is a page only while it holds nothing but
        // rules: another program's key under the maker's name is none.
        if (!read && !HoldsOnlyRules(root_, std::string(kProgramKey) + *name, 0)) return RulePage{};
        std::string rule = ValueText(read);
        return RulePage{std::move(*name), std::move(rule)};
    });
}

void SiteStore::PassCounts(const ListPass<LoggedPage>& pass) const {
    const auto key = reg_.Port().OpenToRead(root_, kLogKey);
    if (!key) return RunPass(pass, 0, [](std::uint32_t) { return std::optional<LoggedPage>(); });
    RunPass(pass, key->Sizes().values, [&](std::uint32_t i) -> std::optional<LoggedPage> {
        auto value = key->EnumValue(i, kRegistryBufferBytes);
        if (!value) return std::nullopt;
        return LoggedPage{std::move(value->name), ValueText(value->read)};
    });
}

void SiteStore::PassSiteRules(const ListPass<RulePage>& pass) const {
    const auto key = reg_.Port().OpenToRead(Root::CurrentUser, kSitesKey);
    if (!key) return RunPass(pass, 0, [](std::uint32_t) { return std::optional<RulePage>(); });
    RunPass(pass, key->Sizes().subkeys, [&](std::uint32_t i) -> std::optional<RulePage> {
        auto host = key->EnumKey(i);
        if (!host) return std::nullopt;
        std::string rule = ValueText(key->QueryValue(*host + "\\", kRuleValue, kRegistryBufferBytes));
        return RulePage{std::move(*host), std::move(rule)};
    });
}

namespace {

std::optional<std::uint32_t> DwordOf(const RegData& data) {
    if (data.type != RegType::Dword || data.bytes.size() != 4) return std::nullopt;
    const auto& b = data.bytes;
    return b[0] | (b[1] << 8) | (b[2] << 16) | (static_cast<std::uint32_t>(b[3]) << 24);
}

std::string ProgramRuleText(const RegRead& read) {
    if (!read) return std::string(kNotFound);
    const auto number = DwordOf(*read);
    if (!number) return RegDataText(*read, true);
    if (*number == static_cast<std::uint32_t>(BlockStatus::Allow)) return std::string(kRuleAllow);
    if (*number == static_cast<std::uint32_t>(BlockStatus::Block)) return std::string(kRuleBlock);
    return std::to_string(*number);
}

}  // namespace

// The key's own unnamed value is no program's: an empty path names nothing.
std::optional<BlockStatus> SiteStore::ReadProgramRule(std::string_view path) const {
    if (path.empty()) return std::nullopt;
    const RegRead read = programs_->QueryValue("", path, 4);
    if (!read) return std::nullopt;
    const auto number = DwordOf(*read);
    if (number == static_cast<std::uint32_t>(BlockStatus::Allow)) return BlockStatus::Allow;
    if (number == static_cast<std::uint32_t>(BlockStatus::Block)) return BlockStatus::Block;
    return std::nullopt;
}

RegStatus SiteStore::RememberProgramRule(std::string_view path, BlockStatus status) const {
    if (path.empty()) return RegStatus::Failed;
    return programs_->SetValue("", path, DwordData(static_cast<std::uint32_t>(status)), true);
}

RegStatus SiteStore::ForgetProgramRule(std::string_view path) const {
    if (path.empty()) return RegStatus::Ok;
    return DeletedOrGone(reg_.Port().DeleteValue(Root::CurrentUser, kProgramsKey, path));
}

void SiteStore::PassProgramRules(const ListPass<RulePage>& pass) const {
    const auto key = reg_.Port().OpenToRead(Root::CurrentUser, kProgramsKey);
    if (!key) return RunPass(pass, 0, [](std::uint32_t) { return std::optional<RulePage>(); });
    RunPass(pass, key->Sizes().values, [&](std::uint32_t i) -> std::optional<RulePage> {
        auto value = key->EnumValue(i, kRegistryBufferBytes);
        if (!value) return std::nullopt;
        return RulePage{std::move(value->name), ProgramRuleText(value->read)};
    });
}

std::string ProgramRuleName(std::string_view path) {
    std::u16string wide = Utf8ToUtf16(path);
    for (char16_t& c : wide) {
        if ((c >= u'A' && c <= u'Z') || (c >= 0xC0 && c <= 0xDE && c != 0xD7)) {
            c = static_cast<char16_t>(c + 0x20);
        } else if (c == 0x178) {
            c = 0xFF;  // Ÿ's small letter lies in Latin-1
        } else if ((c >= 0x100 && c <= 0x137 && c != 0x130) || (c >= 0x14A && c <= 0x177)) {
            c = static_cast<char16_t>(c | 1);  // capitals at even places, small letters after
        } else if ((c >= 0x139 && c <= 0x148) || (c >= 0x179 && c <= 0x17E)) {
            if (c & 1) c = static_cast<char16_t>(c + 1);  // capitals at odd places here
        }
    }
    return Utf16ToUtf8(wide);
}

std::vector<std::string> SiteStore::ListRulePages() const {
    std::vector<std::string> pages;
    PassRules({nullptr, [&](std::vector<RulePage>& batch) {
                   for (auto& page : batch) pages.push_back(std::move(page.url));
                   return true;
               }});
    return pages;
}

std::vector<LoggedPage> SiteStore::ListCounts() const {
    std::vector<LoggedPage> pages;
    PassCounts({nullptr, [&](std::vector<LoggedPage>& batch) {
                    pages.insert(pages.end(), std::make_move_iterator(batch.begin()),
                                 std::make_move_iterator(batch.end()));
                    return true;
                }});
    return pages;
}

// --- the move to the user's key --------------------------------------------

namespace {

constexpr std::size_t kCopyCapacity = 64 * 1024;

bool HasData(IRegistry& registry, Root root) {
    // Rules are subkeys, counts values of "Log", the date a value: any of
    // them is data.
    return registry.EnumKey(root, kProgramKey, 0) ||
           registry.EnumValue(root, kProgramKey, 0, kCopyCapacity);
}

RegStatus CopyTree(IRegistry& registry, const std::string& path) {
    RegStatus result = RegStatus::Ok;
    for (std::uint32_t i = 0;; ++i) {
        const auto value = registry.EnumValue(Root::LocalMachine, path, i, kCopyCapacity);
        if (!value) break;
        result = Worse(result, registry.SetValue(Root::CurrentUser, path, value->name, value->data, false));
    }
    for (std::uint32_t i = 0;; ++i) {
        const auto sub = registry.EnumKey(Root::LocalMachine, path, i);
        if (!sub) break;
        result = Worse(result, CopyTree(registry, path + "\\" + *sub));
    }
    return result;
}

}  // namespace

HomeMove CopyMachineDataOnce(IRegistry& registry) {
    const auto done = registry.QueryValue(Root::CurrentUser, kProgramState, kCopiedValue, kRegistryBufferBytes);
    if (done) return HomeMove::DoneBefore;
    auto markDone = [&] {
        (void)registry.SetValue(Root::CurrentUser, kProgramState, kCopiedValue, StringData("1"), true);
    };
    if (HasData(registry, Root::CurrentUser)) {
        markDone();  // the user's key is in use: nothing may ever be copied over it
        return HomeMove::DoneBefore;
    }
    if (!HasData(registry, Root::LocalMachine)) return HomeMove::NothingToCopy;
    std::string root(kProgramKey);
    root.pop_back();
    if (CopyTree(registry, root) != RegStatus::Ok) return HomeMove::Failed;
    markDone();
    return HomeMove::Copied;
}

}  // namespace zemla

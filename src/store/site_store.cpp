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
    : reg_(registry), root_(dataRoot), home_(OpenOrPathKey(registry.Port(), dataRoot, kProgramKey)) {}

std::string SiteStore::ReadRule(std::string_view url) const {
    return ValueText(home_->QueryValue(std::string(url) + "\\", kRuleValue, kRegistryBufferBytes));
}

RegStatus SiteStore::RememberRule(std::string_view url, BlockStatus status) const {
    return home_->SetValue(std::string(url) + "\\", kRuleValue, DwordData(static_cast<std::uint32_t>(status)),
                           true);
}

RegStatus SiteStore::ForgetRule(std::string_view url) const {
    return DeletedOrGone(reg_.Port().DeleteTree(root_, SiteKey(url)));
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

std::vector<std::string> SiteStore::ListRulePages() const {
    std::vector<std::string> pages;
    for (std::uint32_t i = 0;; ++i) {
        std::string name = reg_.EnumRegistryKeys(root_, kProgramKey, i);
        if (name == kNotFound) break;
        if (name != "Log") pages.push_back(std::move(name));
    }
    return pages;
}

std::vector<LoggedPage> SiteStore::ListCounts() const {
    std::vector<LoggedPage> pages;
    for (std::uint32_t i = 0;; ++i) {
        EnumeratedValue value = reg_.EnumRegistryValues(root_, kLogKey, i);
        if (value.data == kNotFound) break;
        std::string count = ReadCount(value.name);
        pages.push_back(LoggedPage{std::move(value.name), std::move(count)});
    }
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

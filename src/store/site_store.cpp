#include "store/site_store.h"

#include "platform/text.h"

namespace zemla {
namespace {

constexpr std::string_view kRuleValue = "BlockStatus";
constexpr std::string_view kDateValue = "Date";

std::string SiteKey(std::string_view url) {
    std::string path(kProgramKey);
    path += url;
    return path;
}

std::string RulePath(std::string_view url) { return SiteKey(url) + "\\"; }

}  // namespace

double CountValue(std::string_view text) { return LeadingNumber(text); }

Root SiteStore::ChooseDataRoot(IRegistry& registry) {
    return registry.CanWrite(Root::LocalMachine, kProgramKey) ? Root::LocalMachine
                                                                : Root::CurrentUser;
}

std::string SiteStore::ReadRule(std::string_view url) const {
    return reg_.GetRegistryValue(root_, RulePath(url), kRuleValue);
}

void SiteStore::RememberRule(std::string_view url, BlockStatus status) const {
    reg_.SetRegistryValue(root_, RulePath(url), kRuleValue, RegType::Dword,
                          static_cast<std::int64_t>(status));
}

void SiteStore::ForgetRule(std::string_view url) const {
    reg_.DeleteRegistryKey(root_, SiteKey(url));
}

std::string SiteStore::ReadCount(std::string_view url) const {
    return reg_.GetRegistryValue(root_, kLogKey, url);
}

void SiteStore::CountBlocked(std::string_view url) const {
    const double count = CountValue(ReadCount(url)) + 1;
    reg_.SetRegistryValue(root_, kLogKey, url, RegType::Sz, count);
}

std::string SiteStore::ReadDate() const {
    return reg_.GetRegistryValue(root_, kProgramKey, kDateValue);
}

void SiteStore::StampDateIfMissing() const {
    if (ReadDate() != kNotFound) return;
    reg_.SetRegistryValue(root_, kProgramKey, kDateValue, RegType::Sz, reg_.Today());
}

void SiteStore::WipeLog() const {
    reg_.DeleteRegistryKey(root_, kLogKey);
    reg_.SetRegistryValue(root_, kProgramKey, kDateValue, RegType::Sz, reg_.Today());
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

}  // namespace zemla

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

}  // namespace

double CountValue(std::string_view text) { return LeadingNumber(text); }

SiteStore::SiteStore(const RegistryAccess& registry, Root dataRoot)
    : reg_(registry), root_(dataRoot), home_(OpenOrPathKey(registry.Port(), dataRoot, kProgramKey)) {}

namespace {

// The reader's text for what an open key gave: "Not Found" for nothing.
std::string ValueText(const std::optional<RegData>& data) {
    return data ? RegDataText(*data, true) : std::string(kNotFound);
}

constexpr std::string_view kLogName = "Log";

}  // namespace

Root SiteStore::ChooseDataRoot(IRegistry& registry) {
    return registry.CanWrite(Root::LocalMachine, kProgramKey) ? Root::LocalMachine
                                                                : Root::CurrentUser;
}

std::string SiteStore::ReadRule(std::string_view url) const {
    return ValueText(home_->QueryValue(std::string(url) + "\\", kRuleValue, kRegistryBufferBytes));
}

void SiteStore::RememberRule(std::string_view url, BlockStatus status) const {
    (void)home_->SetValue(std::string(url) + "\\", kRuleValue,
                          DwordData(static_cast<std::uint32_t>(status)), true);
}

void SiteStore::ForgetRule(std::string_view url) const {
    reg_.DeleteRegistryKey(root_, SiteKey(url));
}

std::string SiteStore::ReadCount(std::string_view url) const {
    return ValueText(home_->QueryValue(kLogName, url, kRegistryBufferBytes));
}

void SiteStore::CountBlocked(std::string_view url, int blocks) const {
    const double count = CountValue(ReadCount(url)) + blocks;
    (void)home_->SetValue(kLogName, url, StringData(reg_.VariantText(count)), true);
}

std::string SiteStore::ReadDate() const {
    return ValueText(home_->QueryValue("", kDateValue, kRegistryBufferBytes));
}

void SiteStore::StampDateIfMissing() const {
    if (ReadDate() != kNotFound) return;
    (void)home_->SetValue("", kDateValue, StringData(reg_.VariantText(reg_.Today())), true);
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

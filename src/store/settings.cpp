#include "store/settings.h"

#include <charconv>

#include "store/registry.h"

namespace zemla {

int WholeNumber(std::string_view text) {
    while (!text.empty() && text.front() == ' ') text.remove_prefix(1);
    while (!text.empty() && text.back() == ' ') text.remove_suffix(1);
    if (!text.empty() && text.front() == '+') text.remove_prefix(1);
    int value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    return error == std::errc() && end == text.data() + text.size() && !text.empty() ? value : 0;
}

std::string SettingsStore::ReadSetting(Setting key, std::string_view defaultText) const {
    const auto data =
        registry_.QueryValue(Root::CurrentUser, kSettingsKey, SettingName(key), kRegistryBufferBytes);
    if (!data || (data->type != RegType::Sz && data->type != RegType::ExpandSz)) {
        return std::string(defaultText);
    }
    return RegDataText(*data, false);
}

bool SettingsStore::WriteSetting(Setting key, std::string_view text) const {
    return registry_.SetValue(Root::CurrentUser, kSettingsKey, SettingName(key), StringData(text), false) ==
           RegStatus::Ok;
}

int SettingsStore::ReadNumber(Setting key) const {
    return WholeNumber(ReadSetting(key));  // a missing value reads as the table's default
}

}  // namespace zemla

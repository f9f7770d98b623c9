#pragma once
// The user's options: application "Zemla Pop-Ups", section "Settings", one
// text per key, under HKEY_CURRENT_USER\Software\Zemla Pop-Ups\Settings.
// The keys, their kinds and defaults are the rows of settings_table.inc.
#include <string>
#include <string_view>

#include "store/registry_port.h"

namespace zemla {

inline constexpr std::string_view kSettingsKey = "Software\\Zemla Pop-Ups\\Settings";

enum class Setting {
#define ZEMLA_SETTING(name, type, defaultText, readBy, meaning) name,
#include "store/settings_table.inc"
#undef ZEMLA_SETTING
};

enum class SettingType { Flag, Text };

struct SettingSpec {
    Setting setting;
    std::string_view name;
    SettingType type;
    std::string_view defaultText;
    std::string_view readBy;
    std::string_view meaning;
};

inline constexpr SettingSpec kSettings[] = {
#define ZEMLA_SETTING(name, type, defaultText, readBy, meaning) \
    {Setting::name, #name, SettingType::type, defaultText, readBy, meaning},
#include "store/settings_table.inc"
#undef ZEMLA_SETTING
};

constexpr const SettingSpec& SpecOf(Setting setting) {
    return kSettings[static_cast<std::size_t>(setting)];
}
constexpr std::string_view SettingName(Setting setting) { return SpecOf(setting).name; }

class SettingsStore {
public:
    explicit SettingsStore(IRegistry& registry) : registry_(registry) {}

    // The stored text, or `defaultText` when the key or the section is absent.
    std::string ReadSetting(Setting key, std::string_view defaultText) const;
    // The stored text, or the table's default.
    std::string ReadSetting(Setting key) const { return ReadSetting(key, SpecOf(key).defaultText); }
    // False when the registry refused the write.
    bool WriteSetting(Setting key, std::string_view text) const;
    // The setting as a whole number; missing or anything else reads as 0.
    int ReadNumber(Setting key) const;
    // A flag is on when it reads as the number 1.
    bool IsOn(Setting key) const { return ReadNumber(key) == 1; }

private:
    IRegistry& registry_;
};

// A text that is a whole number, blanks around it allowed; else 0.
int WholeNumber(std::string_view text);

}  // namespace zemla

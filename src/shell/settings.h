#pragma once
// The user's options: application "Zemla Pop-Ups", section "Settings", one
// text per key, under HKEY_CURRENT_USER\Software\Zemla Pop-Ups\Settings.
#include <string>
#include <string_view>

#include "store/registry_port.h"

namespace zemla {

inline constexpr std::string_view kSettingsKey = "Software\\Zemla Pop-Ups\\Settings";

namespace Setting {
inline constexpr std::string_view RunOnStart = "RunOnStart";
inline constexpr std::string_view Action = "Action";
inline constexpr std::string_view Sound = "Sound";
inline constexpr std::string_view Log = "Log";
inline constexpr std::string_view Popup = "Popup";
inline constexpr std::string_view OnTop = "OnTop";
inline constexpr std::string_view WindowStateMin = "WindowStateMin";
inline constexpr std::string_view RunAtStart = "RunAtStart";
}  // namespace Setting

class SettingsStore {
public:
    explicit SettingsStore(IRegistry& registry) : registry_(registry) {}

    std::string ReadSetting(std::string_view key, std::string_view defaultText) const;
    void WriteSetting(std::string_view key, std::string_view text) const;
    // The setting as a whole number; missing or anything else reads as 0.
    int ReadNumber(std::string_view key) const;

private:
    IRegistry& registry_;
};

// A text that is a whole number, blanks around it allowed; else 0.
int WholeNumber(std::string_view text);

}  // namespace zemla

#pragma once
// The browser helper's class and what the browser looks for beside it: the
// helper registers them, the tray program looks whether it is there.
#include <windows.h>

namespace zemla::win {

// {D028B4F8-F87C-4181-AD12-CECFD4F37B90}
inline constexpr CLSID kHelperClsid = {
    0xd028b4f8, 0xf87c, 0x4181, {0xad, 0x12, 0xce, 0xcf, 0xd4, 0xf3, 0x7b, 0x90}};
inline constexpr wchar_t kHelperClsidText[] = L"{D028B4F8-F87C-4181-AD12-CECFD4F37B90}";
inline constexpr wchar_t kHelperName[] = L"Zemla Pop-Ups helper";
inline constexpr wchar_t kBrowserHelpersKey[] =
    L"Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\Browser Helper Objects\\";

// CATID_AppContainerCompatible: a class that says it works inside an app
// container, which Internet Explorer's Enhanced Protected Mode asks of every
// add-on it loads into such a tab.
inline constexpr wchar_t kAppContainerCompatible[] = L"{59FB2056-D625-48D0-A944-1A85B5AB2640}";

}  // namespace zemla::win

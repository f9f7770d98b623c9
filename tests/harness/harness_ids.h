#pragma once
// What the cross-process harness's parts share.
#include <windows.h>

namespace zemla::test {

// The stand-in shell window list, served by stand_in_shell.exe.
inline constexpr CLSID kStandInShellWindows = {
    0x5a1d3c2e, 0x7f40, 0x4b6a, {0x9e, 0x31, 0x2c, 0x48, 0x90, 0x6d, 0x11, 0xa7}};

inline constexpr wchar_t kShellWindowsClsid[] = L"{9BA05972-F6A8-11CF-A442-00A0C90A8F39}";
inline constexpr wchar_t kStandInClsid[] = L"{5A1D3C2E-7F40-4B6A-9E31-2C48906D11A7}";

}  // namespace zemla::test

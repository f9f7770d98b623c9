#pragma once
#include <windows.h>

#include <string>

#include "platform/win32/wide.h"

namespace zemla::win {

// The module this code is linked into: the executable, or a DLL loaded into
// another program. Window classes registered for it go with it; one
// registered for the host program would outlive an unloaded DLL's code.
inline HMODULE CodeModule() {
    HMODULE module = nullptr;
    static const int anchor = 0;
    ::GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                         reinterpret_cast<LPCWSTR>(&anchor), &module);
    return module ? module : ::GetModuleHandleW(nullptr);
}

// The full path of the running executable. The buffer grows until the path
// fits: a path longer than MAX_PATH comes back whole, never cut.
inline std::wstring ExecutablePathW() {
    std::wstring path(MAX_PATH, L'\0');
    for (;;) {
        const DWORD n = ::GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
        if (n == 0) return {};
        if (n < path.size()) {
            path.resize(n);
            return path;
        }
        if (path.size() >= 32768) return {};  // longer than any Windows path
        path.resize(path.size() * 2);
    }
}

inline std::string ExecutablePath() { return Narrow(ExecutablePathW()); }

// The folder of the running executable, without a trailing separator.
inline std::string ExecutableFolder() {
    const std::wstring path = ExecutablePathW();
    const auto cut = path.find_last_of(L"\\/");
    return Narrow(cut == std::wstring::npos ? std::wstring() : path.substr(0, cut));
}

}  // namespace zemla::win

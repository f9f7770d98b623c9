#pragma once
#include <windows.h>

#include <string>

#include "platform/win32/wide.h"

namespace zemla::win {

// The folder of the running executable, without a trailing separator.
inline std::string ExecutableFolder() {
    std::wstring path(MAX_PATH, L'\0');
    for (;;) {
        const DWORD n = ::GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
        if (n < path.size()) {
            path.resize(n);
            break;
        }
        path.resize(path.size() * 2);
    }
    const auto cut = path.find_last_of(L"\\/");
    return Narrow(cut == std::wstring::npos ? std::wstring() : path.substr(0, cut));
}

}  // namespace zemla::win

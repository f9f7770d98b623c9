#pragma once
// The keys that make the browser load the helper: its class with the DLL's
// path, the browser's list of helper objects (not Explorer's: "NoExplorer"),
// and the category that marks it fit for Enhanced Protected Mode's app
// container. Written for the machine (HKLM\Software\Classes) or for the
// user (HKCU\Software\Classes); removed the same way, and nothing else.
#include <windows.h>

#include <string>
#include <vector>

namespace zemla::win {

enum class HelperScope { Machine, User };

struct HelperKeyValue {
    std::wstring key;   // below the scope's root
    std::wstring name;  // empty: the key's default value
    DWORD type;         // REG_SZ or REG_DWORD
    std::wstring text;  // REG_SZ
    DWORD number = 0;   // REG_DWORD
};

// What registering writes, in order; `dllPath` is the helper's own path.
std::vector<HelperKeyValue> HelperRegistration(const std::wstring& dllPath);
// The keys registering makes, each removed with everything below it.
std::vector<std::wstring> HelperKeys();

HKEY HelperRoot(HelperScope scope);
HRESULT RegisterHelper(HelperScope scope, const std::wstring& dllPath);
HRESULT UnregisterHelper(HelperScope scope);

}  // namespace zemla::win

#include "helper/win32/helper_registration.h"

#include "engine/win32/helper_ids.h"

namespace zemla::win {

namespace {
const std::wstring kClassKey = std::wstring(L"Software\\Classes\\CLSID\\") + kHelperClsidText;
const std::wstring kHelperKey = std::wstring(kBrowserHelpersKey) + kHelperClsidText;
}  // namespace

std::vector<HelperKeyValue> HelperRegistration(const std::wstring& dllPath) {
    return {
        {kClassKey, L"", REG_SZ, kHelperName},
        {kClassKey + L"\\InprocServer32", L"", REG_SZ, dllPath},
        // The browser calls the helper on each tab's own thread.
        {kClassKey + L"\\InprocServer32", L"ThreadingModel", REG_SZ, L"Apartment"},
        {kClassKey + L"\\Implemented Categories\\" + kAppContainerCompatible, L"", REG_SZ, L""},
        {kHelperKey, L"", REG_SZ, kHelperName},
        // Explorer reads the same list; the helper has nothing to do there.
        {kHelperKey, L"NoExplorer", REG_DWORD, L"", 1},
    };
}

std::vector<std::wstring> HelperKeys() { return {kHelperKey, kClassKey}; }

HKEY HelperRoot(HelperScope scope) {
    return scope == HelperScope::Machine ? HKEY_LOCAL_MACHINE : HKEY_CURRENT_USER;
}

HRESULT RegisterHelper(HelperScope scope, const std::wstring& dllPath) {
    for (const HelperKeyValue& v : HelperRegistration(dllPath)) {
        const BYTE* data = v.type == REG_DWORD ? reinterpret_cast<const BYTE*>(&v.number)
                                               : reinterpret_cast<const BYTE*>(v.text.c_str());
        const DWORD size = v.type == REG_DWORD ? sizeof v.number
                                               : static_cast<DWORD>((v.text.size() + 1) * sizeof(wchar_t));
        const LSTATUS status = ::RegSetKeyValueW(HelperRoot(scope), v.key.c_str(),
                                                 v.name.empty() ? nullptr : v.name.c_str(), v.type, data, size);
        if (status != ERROR_SUCCESS) {
            (void)UnregisterHelper(scope);  // half a registration helps nobody
            return HRESULT_FROM_WIN32(status);
        }
    }
    return S_OK;
}

HRESULT UnregisterHelper(HelperScope scope) {
    HRESULT result = S_OK;
    for (const std::wstring& key : HelperKeys()) {
        const LSTATUS status = ::RegDeleteTreeW(HelperRoot(scope), key.c_str());
        if (status != ERROR_SUCCESS && status != ERROR_FILE_NOT_FOUND) result = HRESULT_FROM_WIN32(status);
        // The tree's own key goes too.
        (void)::RegDeleteKeyW(HelperRoot(scope), key.c_str());
    }
    return result;
}

}  // namespace zemla::win

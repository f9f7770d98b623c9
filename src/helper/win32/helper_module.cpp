// The helper DLL's entry points: the class factory the browser asks for,
// whether the DLL may unload, and its registration for the machine (as
// regsvr32 does) or for the user (DllInstall with "user", as
// "regsvr32 /n /i:user" does).
#include <windows.h>
#include <ole2.h>

#include <cwchar>
#include <new>
#include <string>

#include "engine/win32/helper_ids.h"
#include "helper/win32/helper_object.h"
#include "helper/win32/helper_registration.h"
#include "platform/win32/module_path.h"

using namespace zemla::win;

namespace {

class HelperFactory final : public IClassFactory {
public:
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** out) override {
        if (!out) return E_POINTER;
        if (riid == IID_IUnknown || riid == IID_IClassFactory) {
            *out = static_cast<IClassFactory*>(this);
            AddRef();
            return S_OK;
        }
        *out = nullptr;
        return E_NOINTERFACE;
    }
    // One factory for the DLL's life: its references are the DLL's users.
    ULONG STDMETHODCALLTYPE AddRef() override { return static_cast<ULONG>(++HelperModuleUsers()); }
    ULONG STDMETHODCALLTYPE Release() override { return static_cast<ULONG>(--HelperModuleUsers()); }
    HRESULT STDMETHODCALLTYPE CreateInstance(IUnknown* outer, REFIID riid, void** out) override {
        if (!out) return E_POINTER;
        *out = nullptr;
        if (outer) return CLASS_E_NOAGGREGATION;
        auto* object = new (std::nothrow) HelperObject;
        if (!object) return E_OUTOFMEMORY;
        const HRESULT hr = object->QueryInterface(riid, out);
        object->Release();
        return hr;
    }
    HRESULT STDMETHODCALLTYPE LockServer(BOOL lock) override {
        if (lock) {
            ++HelperModuleUsers();
        } else {
            --HelperModuleUsers();
        }
        return S_OK;
    }
};

HelperFactory g_factory;

std::wstring ThisDllPath() {
    std::wstring path(MAX_PATH, L'\0');
    for (;;) {
        const DWORD n = ::GetModuleFileNameW(CodeModule(), path.data(), static_cast<DWORD>(path.size()));
        if (n == 0) return {};
        if (n < path.size()) {
            path.resize(n);
            return path;
        }
        if (path.size() >= 32768) return {};
        path.resize(path.size() * 2);
    }
}

}  // namespace

extern "C" {

BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID reserved) {
    if (reason == DLL_PROCESS_ATTACH) ::DisableThreadLibraryCalls(instance);
    // Unloaded while the process goes on: the window classes registered for
    // this DLL go with its code (at the process's end they go anyway).
    if (reason == DLL_PROCESS_DETACH && !reserved) {
        ::UnregisterClassW(L"ZemlaPrompt", instance);
        ::UnregisterClassW(L"ZemlaUiQueue", instance);
    }
    return TRUE;
}

HRESULT STDAPICALLTYPE DllGetClassObject(REFCLSID clsid, REFIID riid, void** out) {
    if (!out) return E_POINTER;
    *out = nullptr;
    if (clsid != kHelperClsid) return CLASS_E_CLASSNOTAVAILABLE;
    return g_factory.QueryInterface(riid, out);
}

HRESULT STDAPICALLTYPE DllCanUnloadNow() {
    return HelperModuleUsers() == 0 ? S_OK : S_FALSE;
}

HRESULT STDAPICALLTYPE DllRegisterServer() {
    return RegisterHelper(HelperScope::Machine, ThisDllPath());
}

HRESULT STDAPICALLTYPE DllUnregisterServer() { return UnregisterHelper(HelperScope::Machine); }

// "user" registers for the current user only; anything else, for the machine.
HRESULT STDAPICALLTYPE DllInstall(BOOL install, LPCWSTR how) {
    const HelperScope scope = how && std::wcscmp(how, L"user") == 0 ? HelperScope::User : HelperScope::Machine;
    return install ? RegisterHelper(scope, ThisDllPath()) : UnregisterHelper(scope);
}

}  // extern "C"

#pragma once
// The least a program does to watch the browsers, which the platform charges
// whoever does it: the shell's list of browser windows asked for and
// listened to in a single-threaded apartment, and every browser's content
// window asked for its document. For the start-up benchmark's floors only.
#include <windows.h>
#include <exdisp.h>
#include <ocidl.h>
#include <shldisp.h>

namespace {

// Listens to the shell's list and does nothing with what it hears.
class Sink final : public IDispatch {
public:
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) override {
        if (iid == IID_IUnknown || iid == IID_IDispatch || iid == DIID_DShellWindowsEvents) {
            *out = this;
            return S_OK;
        }
        *out = nullptr;
        return E_NOINTERFACE;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return 2; }
    ULONG STDMETHODCALLTYPE Release() override { return 1; }
    HRESULT STDMETHODCALLTYPE GetTypeInfoCount(UINT* count) override {
        *count = 0;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE GetTypeInfo(UINT, LCID, ITypeInfo**) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE Invoke(DISPID, REFIID, LCID, WORD, DISPPARAMS*, VARIANT*, EXCEPINFO*,
                                     UINT*) override {
        return S_OK;
    }
};

Sink sink;
IShellWindows* windows = nullptr;
IConnectionPoint* point = nullptr;
DWORD cookie = 0;

BOOL CALLBACK AskContentWindow(HWND window, LPARAM message) {
    wchar_t name[32] = {};
    ::GetClassNameW(window, name, 32);
    if (::lstrcmpW(name, L"Internet Explorer_Server") == 0) {
        DWORD_PTR answer = 0;
        ::SendMessageTimeoutW(window, static_cast<UINT>(message), 0, 0, SMTO_ABORTIFHUNG, 1000, &answer);
    }
    ::EnumChildWindows(window, &AskContentWindow, message);
    return TRUE;
}

void Watch() {
    if (FAILED(::CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED))) return;
    if (SUCCEEDED(::CoCreateInstance(CLSID_ShellWindows, nullptr, CLSCTX_ALL, IID_IShellWindows,
                                     reinterpret_cast<void**>(&windows)))) {
        IConnectionPointContainer* container = nullptr;
        if (SUCCEEDED(windows->QueryInterface(IID_IConnectionPointContainer,
                                              reinterpret_cast<void**>(&container)))) {
            if (SUCCEEDED(container->FindConnectionPoint(DIID_DShellWindowsEvents, &point))) {
                point->Advise(&sink, &cookie);
            }
            container->Release();
        }
        long count = 0;
        windows->get_Count(&count);
    }
    ::EnumWindows(&AskContentWindow, ::RegisterWindowMessageW(L"WM_HTML_GETOBJECT"));
}

void StopWatching() {
    if (point) {
        if (cookie) point->Unadvise(cookie);
        point->Release();
    }
    if (windows) windows->Release();
    ::CoUninitialize();
}

}  // namespace

// The floor of the start-up benchmark: about the least a tray program does
// to put up its window. One window of a class of its own, an icon in the
// notification area, shown and painted, then the message loop; WM_CLOSE ends
// it with the icon taken away.
//
// Built a second time with ZEMLA_WATCH (minimal_watch_tray.exe): the same,
// and then the least a program does to watch the browsers, which the
// platform charges whoever does it: the shell's list of browser windows
// asked for and listened to in a single-threaded apartment, and every
// browser's content window asked for its document.
#include <windows.h>
#include <shellapi.h>
#ifdef ZEMLA_WATCH
#include <exdisp.h>
#include <ocidl.h>
#include <shldisp.h>
#endif

namespace {

constexpr UINT kTrayMessage = WM_APP + 1;

NOTIFYICONDATAW TrayData(HWND window) {
    NOTIFYICONDATAW data{};
    data.cbSize = sizeof data;
    data.hWnd = window;
    data.uID = 1;
    return data;
}

LRESULT CALLBACK Proc(HWND window, UINT msg, WPARAM wp, LPARAM lp) {
    switch (msg) {
        case WM_PAINT: {
            PAINTSTRUCT paint;
            const HDC dc = ::BeginPaint(window, &paint);
            ::TextOutW(dc, 10, 10, L"Minimal tray program", 20);
            ::EndPaint(window, &paint);
            return 0;
        }
        case WM_DESTROY: {
            NOTIFYICONDATAW data = TrayData(window);
            ::Shell_NotifyIconW(NIM_DELETE, &data);
            ::PostQuitMessage(0);
            return 0;
        }
        default: return ::DefWindowProcW(window, msg, wp, lp);
    }
}

#ifdef ZEMLA_WATCH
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
#endif

}  // namespace

int WINAPI wWinMain(HINSTANCE instance, HINSTANCE, PWSTR, int show) {
    WNDCLASSW type{};
    type.lpfnWndProc = Proc;
    type.hInstance = instance;
    type.hIcon = ::LoadIconW(nullptr, IDI_APPLICATION);
    type.hCursor = ::LoadCursorW(nullptr, IDC_ARROW);
    type.hbrBackground = ::GetSysColorBrush(COLOR_BTNFACE);
    type.lpszClassName = L"ZemlaBenchMinimalTray";
    if (!::RegisterClassW(&type)) return 1;
    const HWND window = ::CreateWindowExW(0, type.lpszClassName, L"Minimal tray program", WS_OVERLAPPEDWINDOW,
                                          100, 100, 455, 360, nullptr, nullptr, instance, nullptr);
    if (!window) return 1;

    NOTIFYICONDATAW data = TrayData(window);
    data.uFlags = NIF_ICON | NIF_MESSAGE | NIF_TIP;
    data.uCallbackMessage = kTrayMessage;
    data.hIcon = type.hIcon;
    lstrcpynW(data.szTip, L"Minimal tray program", ARRAYSIZE(data.szTip));
    ::Shell_NotifyIconW(NIM_ADD, &data);

    ::ShowWindow(window, show);
    ::UpdateWindow(window);
#ifdef ZEMLA_WATCH
    Watch();
#endif
    MSG msg;
    while (::GetMessageW(&msg, nullptr, 0, 0) > 0) {
        ::TranslateMessage(&msg);
        ::DispatchMessageW(&msg);
    }
#ifdef ZEMLA_WATCH
    StopWatching();
#endif
    return 0;
}

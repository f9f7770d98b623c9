// The floor of the start-up benchmark: about the least a tray program does
// to put up its window. One window of a class of its own, an icon in the
// notification area, shown and painted, then the message loop; WM_CLOSE ends
// it with the icon taken away.
//
// Built a second time with ZEMLA_WATCH (minimal_watch_tray.exe): the same,
// and then the least watch of the browsers (minimal_watch.h).
#include <windows.h>
#include <shellapi.h>
#ifdef ZEMLA_WATCH
#include "minimal_watch.h"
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

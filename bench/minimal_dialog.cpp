// The floor of the shown start: the main window's controls, captions and
// fonts made by the dialog manager from a template (minimal_dialog.rc), an
// icon in the notification area, shown and painted, then the message loop;
// nothing behind the controls. WM_CLOSE ends it with the icon taken away.
// What the platform charges for the same window, beside what the program adds.
// Built a second time with ZEMLA_WATCH (minimal_watch_dialog.exe): the same,
// and then the least watch of the browsers (minimal_watch.h).
#include <windows.h>
#include <shellapi.h>

#include "platform/win32/unique_handle.h"
#ifdef ZEMLA_WATCH
#include "minimal_watch.h"
#endif

namespace {

constexpr UINT kTrayMessage = WM_APP + 1;
[[maybe_unused]] constexpr UINT kWatchMessage = WM_APP + 2;
constexpr int kBoldControls[] = {121, 125};  // Tahoma 9 bold: the heading and the switch
constexpr int kBlackControl = 123;           // Arial Black 10: the state

zemla::win::UniqueFont g_bold, g_black;

NOTIFYICONDATAW TrayData(HWND window) {
    NOTIFYICONDATAW data{};
    data.cbSize = sizeof data;
    data.hWnd = window;
    data.uID = 1;
    return data;
}

zemla::win::UniqueFont Font(HWND window, const wchar_t* face, int points, int weight) {
    const HDC dc = ::GetDC(window);
    const int dpi = ::GetDeviceCaps(dc, LOGPIXELSY);
    ::ReleaseDC(window, dc);
    return zemla::win::UniqueFont(::CreateFontW(-::MulDiv(points, dpi, 72), 0, 0, 0, weight, FALSE, FALSE, FALSE,
                                                DEFAULT_CHARSET, 0, 0, CLEARTYPE_QUALITY, 0, face));
}

INT_PTR CALLBACK Proc(HWND window, UINT msg, WPARAM, LPARAM) {
    switch (msg) {
        case WM_INITDIALOG: {
            // The template has one font; the main window has three.
            g_bold = Font(window, L"Tahoma", 9, FW_BOLD);
            g_black = Font(window, L"Arial Black", 10, FW_BLACK);
            for (const int id : kBoldControls) {
                ::SendDlgItemMessageW(window, id, WM_SETFONT, reinterpret_cast<WPARAM>(g_bold.get()), FALSE);
            }
            ::SendDlgItemMessageW(window, kBlackControl, WM_SETFONT, reinterpret_cast<WPARAM>(g_black.get()), FALSE);
            return TRUE;
        }
#ifdef ZEMLA_WATCH
        case kWatchMessage:
            Watch();
            return TRUE;
#endif
        case WM_CLOSE:
            ::DestroyWindow(window);
            return TRUE;
        case WM_DESTROY: {
            NOTIFYICONDATAW data = TrayData(window);
            ::Shell_NotifyIconW(NIM_DELETE, &data);
            ::PostQuitMessage(0);
            return TRUE;
        }
        default: return FALSE;
    }
}

}  // namespace

int WINAPI wWinMain(HINSTANCE instance, HINSTANCE, PWSTR, int show) {
    const HWND window = ::CreateDialogParamW(instance, MAKEINTRESOURCEW(1), nullptr, Proc, 0);
    if (!window) return 1;

    NOTIFYICONDATAW data = TrayData(window);
    data.uFlags = NIF_ICON | NIF_MESSAGE | NIF_TIP;
    data.uCallbackMessage = kTrayMessage;
    data.hIcon = ::LoadIconW(nullptr, IDI_APPLICATION);
    lstrcpynW(data.szTip, L"Minimal dialog", ARRAYSIZE(data.szTip));
    ::Shell_NotifyIconW(NIM_ADD, &data);

    ::ShowWindow(window, show);
    ::UpdateWindow(window);
#ifdef ZEMLA_WATCH
    // After the window is up and answering, as the program starts its watch.
    ::PostMessageW(window, kWatchMessage, 0, 0);
#endif
    MSG msg;
    while (::GetMessageW(&msg, nullptr, 0, 0) > 0) {
        if (::IsDialogMessageW(window, &msg)) continue;
        ::TranslateMessage(&msg);
        ::DispatchMessageW(&msg);
    }
    g_bold.reset();
    g_black.reset();
#ifdef ZEMLA_WATCH
    StopWatching();
#endif
    return 0;
}

#include "ui/win32/message_loop.h"

#include <commctrl.h>

#include "platform/win32/thread_waits.h"
#include "ui/win32/common_controls.h"

namespace zemla::win {
namespace {

constexpr wchar_t kDialogKeys[] = L"Zemla.DialogKeys";

bool Dispatch(MSG& msg) {
    if (msg.message == WM_QUIT) {
        ::PostQuitMessage(static_cast<int>(msg.wParam));
        return false;
    }
    if (!RouteDialogKeys(msg)) {
        ::TranslateMessage(&msg);
        ::DispatchMessageW(&msg);
    }
    return true;
}

// The loop may be waiting while the window is destroyed by a message sent
// from another thread or process, which the wait itself handles (Wine does):
// nothing would then wake it. The window's end posts a message that does.
LRESULT CALLBACK WakeOnDestroy(HWND window, UINT msg, WPARAM wp, LPARAM lp, UINT_PTR id, DWORD_PTR) {
    if (msg == WM_NCDESTROY) {
        Unsubclass(window, &WakeOnDestroy, id);
        ::PostThreadMessageW(::GetCurrentThreadId(), WM_NULL, 0, 0);
    }
    return DefaultSubclass(window, msg, wp, lp);
}

// A push button, drawn by the system or by its owner (not a check box).
bool PressesItself(HWND control) {
    wchar_t cls[16] = {};
    ::GetClassNameW(control, cls, 16);
    if (::lstrcmpiW(cls, L"Button") != 0) return false;
    const DWORD type = static_cast<DWORD>(::GetWindowLongPtrW(control, GWL_STYLE)) & BS_TYPEMASK;
    return type == BS_PUSHBUTTON || type == BS_DEFPUSHBUTTON || type == BS_OWNERDRAW;
}

}  // namespace

void KeyboardFocus::OnActivate(HWND window, WPARAM wp) {
    if (LOWORD(wp) == WA_INACTIVE) {
        if (const HWND focus = ::GetFocus(); ::IsChild(window, focus)) last_ = focus;
    } else {
        Take(window);
    }
}

void KeyboardFocus::MoveTo(HWND window, WPARAM wp, LPARAM lp) {
    const HWND next = LOWORD(lp) ? reinterpret_cast<HWND>(wp) : ::GetNextDlgTabItem(window, ::GetFocus(), wp != 0);
    if (!next || !::IsChild(window, next)) return;
    ::SetFocus(next);
    if (::SendMessageW(next, WM_GETDLGCODE, 0, 0) & DLGC_HASSETSEL) ::SendMessageW(next, EM_SETSEL, 0, -1);
}

void KeyboardFocus::Take(HWND window) {
    if (::IsChild(window, ::GetFocus())) return;
    HWND focus = last_;
    if (!focus || !::IsChild(window, focus) || !::IsWindowEnabled(focus) || !::IsWindowVisible(focus)) {
        focus = ::GetNextDlgTabItem(window, nullptr, FALSE);
    }
    if (focus) ::SetFocus(focus);
}

void TakeDialogKeys(HWND window) { ::SetPropW(window, kDialogKeys, reinterpret_cast<HANDLE>(1)); }

bool RouteDialogKeys(MSG& msg) {
    if (msg.message < WM_KEYFIRST || msg.message > WM_KEYLAST || !msg.hwnd) return false;
    const HWND root = ::GetAncestor(msg.hwnd, GA_ROOT);
    if (!root || !::GetPropW(root, kDialogKeys)) return false;
    if (msg.message == WM_KEYDOWN && msg.wParam == VK_RETURN && PressesItself(msg.hwnd)) {
        // Enter on a button that has the focus presses that button, as in
        // a dialog box, whichever button is the default.
        ::SendMessageW(msg.hwnd, BM_CLICK, 0, 0);
        return true;
    }
    return ::IsDialogMessageW(root, &msg) != FALSE;
}

void RunModalLoop(HWND window) {
    Subclass(window, &WakeOnDestroy, 1, 0);
    while (::IsWindow(window)) {
        MSG msg;
        if (::PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
            if (!Dispatch(msg)) return;
            continue;
        }
        // Wakes for posted and for sent messages alike; the loop then looks
        // at the window again.
        WaitForInputOrObjects();
    }
}

int RunMessageLoop() {
    for (;;) {
        MSG msg;
        while (::PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
            if (msg.message == WM_QUIT) return static_cast<int>(msg.wParam);
            if (!RouteDialogKeys(msg)) {
                ::TranslateMessage(&msg);
                ::DispatchMessageW(&msg);
            }
        }
        WaitForInputOrObjects();
    }
}

}  // namespace zemla::win

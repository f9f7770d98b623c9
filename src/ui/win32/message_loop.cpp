#include "ui/win32/message_loop.h"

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

}  // namespace

void TakeDialogKeys(HWND window) { ::SetPropW(window, kDialogKeys, reinterpret_cast<HANDLE>(1)); }

bool RouteDialogKeys(MSG& msg) {
    if (msg.message < WM_KEYFIRST || msg.message > WM_KEYLAST || !msg.hwnd) return false;
    const HWND root = ::GetAncestor(msg.hwnd, GA_ROOT);
    if (!root || !::GetPropW(root, kDialogKeys)) return false;
    return ::IsDialogMessageW(root, &msg) != FALSE;
}

void RunModalLoop(HWND window) {
    while (::IsWindow(window)) {
        MSG msg;
        if (::PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
            if (!Dispatch(msg)) return;
            continue;
        }
        // Wakes for posted and for sent messages alike; the Peek above
        // handles the sent ones, and the loop looks at the window again.
        ::MsgWaitForMultipleObjectsEx(0, nullptr, INFINITE, QS_ALLINPUT, MWMO_INPUTAVAILABLE);
    }
}

int RunMessageLoop() {
    MSG msg;
    while (::GetMessageW(&msg, nullptr, 0, 0) > 0) {
        if (!RouteDialogKeys(msg)) {
            ::TranslateMessage(&msg);
            ::DispatchMessageW(&msg);
        }
    }
    return static_cast<int>(msg.wParam);
}

}  // namespace zemla::win

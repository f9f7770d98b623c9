#include "engine/win32/win_desktop.h"

#include <windows.h>

namespace zemla::win {

std::pair<int, int> WinDesktop::CursorInClient(std::int32_t hwnd) {
    POINT p{};
    ::GetCursorPos(&p);
    ::ScreenToClient(reinterpret_cast<HWND>(static_cast<LONG_PTR>(hwnd)), &p);
    return {p.x, p.y};
}

bool WinDesktop::WindowExists(std::int32_t hwnd) {
    return ::IsWindow(reinterpret_cast<HWND>(static_cast<LONG_PTR>(hwnd))) != FALSE;
}

}  // namespace zemla::win

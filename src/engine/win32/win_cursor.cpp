#include "engine/win32/win_cursor.h"

#include <windows.h>

namespace zemla::win {

std::pair<int, int> WinCursor::CursorInClient(std::int32_t hwnd) {
    POINT p{};
    ::GetCursorPos(&p);
    ::ScreenToClient(reinterpret_cast<HWND>(static_cast<LONG_PTR>(hwnd)), &p);
    return {p.x, p.y};
}

}  // namespace zemla::win

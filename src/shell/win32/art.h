#pragma once
// The program's pictures, drawn with GDI: the banner, the picture buttons
// of the left column and the tray menu's item pictures.
#include <windows.h>

#include "platform/win32/unique_handle.h"

namespace zemla::win {

void DrawBanner(HDC dc, const RECT& area, int dpi);
// index 0..3: alert preferences, pop-up log, cookies, history. The name is
// what screen readers say; the size what the picture needs at `dpi`.
const wchar_t* PictureButtonName(int index);
SIZE PictureButtonSize(HDC dc, int index, int dpi);
// A button that is not offered is drawn faded, in the system's grey text in
// high contrast.
void DrawPictureButton(HDC dc, const RECT& area, int index, bool highlighted, bool focused, bool enabled,
                       COLORREF back, int dpi);
// The tray menu's pictures, numbered 1..10 as the menu table numbers them.
UniqueBitmap MakeMenuPicture(int picture, int size);

}  // namespace zemla::win

#pragma once
// Shared pieces of the program's windows: DPI, fonts, child controls
// placed from twips, and push buttons drawn in a colour.
#include <windows.h>

#include <string>

#include "platform/win32/unique_handle.h"
#include "ui/layout.h"

namespace zemla::win {

// The DPI the window is shown at; a test may force one.
int WindowDpi(HWND hwnd);
// WM_DPICHANGED: moves the window to where Windows suggests (its size comes
// from the layout that follows) and gives the new DPI.
int TakeNewDpi(HWND hwnd, WPARAM wp, LPARAM lp);
void SetDpiOverride(int dpi);

// A colour written 0x00BBGGRR, as the layout tables give them.
constexpr COLORREF Bgr(unsigned value) { return static_cast<COLORREF>(value); }

// The face of the dialogs' push buttons.
inline constexpr COLORREF kDialogButtonColour = Bgr(0x0009C4F2);

// A font as the layout tables name it: face, size in points, weight.
struct FontSpec {
    const wchar_t* face;
    double points;
    LONG weight = FW_NORMAL;
    bool italic = false;
};
// The one place fonts are made, at the window's DPI.
UniqueFont MakeFont(const FontSpec& spec, int dpi);

RECT ToRect(const TwipsRect& twips, int dpi);

// Client area of `width` x `height` twips: the outer window size.
SIZE OuterSize(const TwipsRect& client, DWORD style, DWORD exStyle, int dpi);

// Paints an owner-drawn push button in `face` (the system's button colours
// in high contrast), its text centred; the default button, which Enter
// presses, gets a dark frame, and the focused one its focus rectangle.
void DrawColouredButton(const DRAWITEMSTRUCT& item, COLORREF face, HFONT font, bool isDefault = false);

std::wstring WindowText(HWND hwnd);

}  // namespace zemla::win

namespace zemla::win {

// Makes a window top-most or an ordinary one again; position and size stay.
int SetWindowTopMost(HWND hwnd, bool topMost);

// Waits for pending messages and handles them, for modal loops and tests.
void PumpMessages();

}  // namespace zemla::win

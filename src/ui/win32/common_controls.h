#pragma once
// The common controls' library, loaded when a window first needs it rather
// than by the loader at every start: its set-up (classes, large icons) costs
// a start into the notification area more than the rest of it together, and
// most such starts never open a window. Through the manifest the library
// loaded is version 6, the one that draws the windows' controls.
#include <windows.h>

#include <commctrl.h>

namespace zemla::win {

// Registers the common controls' classes (list views and the rest). Call it
// before making a window that holds controls; later calls cost nothing.
void NeedCommonControls();

// The subclassing calls of version 6, each looked up once.
BOOL Subclass(HWND window, SUBCLASSPROC proc, UINT_PTR id, DWORD_PTR data);
BOOL Unsubclass(HWND window, SUBCLASSPROC proc, UINT_PTR id);
LRESULT DefaultSubclass(HWND window, UINT msg, WPARAM wp, LPARAM lp);

// An icon drawn at the small icon size of the screen. A size the resource
// holds is taken as it is, with no need of the library; another is scaled
// down by the library's better filter.
HICON LoadSmallIcon(HINSTANCE module, const wchar_t* name);

}  // namespace zemla::win

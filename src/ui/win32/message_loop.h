#pragma once
// The program's message loops. Every loop routes dialog keys (Tab, arrows,
// Enter, Esc, mnemonics) to the program's window they were typed in, and a
// modal loop ends as soon as its window is gone, however it was closed: a
// click sent from another thread or process ends it as surely as one posted.
#include <windows.h>

namespace zemla::win {

// Lets a top-level window of the program take dialog keys.
void TakeDialogKeys(HWND window);

// True when `msg` was a dialog key of one of the program's windows and has
// been handled.
bool RouteDialogKeys(MSG& msg);

// Handles messages until `window` is destroyed. A WM_QUIT met on the way is
// posted again for the loop below and ends this one.
void RunModalLoop(HWND window);

// The main loop, until WM_QUIT; returns its exit code.
int RunMessageLoop();

}  // namespace zemla::win

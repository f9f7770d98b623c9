#pragma once
// The program's message loops. Every loop routes dialog keys (Tab, arrows,
// Enter, Esc, mnemonics) to the program's window they were typed in, and a
// modal loop ends as soon as its window is gone, however it was closed: a
// click sent from another thread or process ends it as surely as one posted.
// Both wait for the thread's objects (platform/win32/thread_waits.h) beside
// its messages.
#include <windows.h>

namespace zemla::win {

// Lets a top-level window of the program take dialog keys.
void TakeDialogKeys(HWND window);

// Where the keyboard focus rests in a top-level window, kept as a dialog box
// keeps it: remembered when the user goes elsewhere, given back on return,
// the first control that takes it otherwise.
class KeyboardFocus {
public:
    // From the window's WM_ACTIVATE.
    void OnActivate(HWND window, WPARAM wp);
    // Gives the focus back, unless a control of `window` has it already.
    void Take(HWND window);
    // WM_NEXTDLGCTL, which the dialog keys send a window that is not a
    // dialog box (a mnemonic on a label, Tab): moves the focus as a dialog
    // box would, selecting the whole text of a box it lands in.
    static void MoveTo(HWND window, WPARAM wp, LPARAM lp);

private:
    HWND last_ = nullptr;
};

// True when `msg` was a dialog key of one of the program's windows and has
// been handled.
bool RouteDialogKeys(MSG& msg);

// Handles messages until `window` is destroyed. A WM_QUIT met on the way is
// posted again for the loop below and ends this one.
void RunModalLoop(HWND window);

// The main loop, until WM_QUIT; returns its exit code.
int RunMessageLoop();

}  // namespace zemla::win

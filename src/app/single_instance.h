#pragma once
// One running copy per user and session: a second start shows the first
// copy's main window and ends.
#include <windows.h>

#include <string>

#include "platform/win32/unique_handle.h"

namespace zemla::win {

class SingleInstance {
public:
    // When the mark is already there, waits up to `waitMs` for a first copy
    // that can be trusted to show itself (see IsFirst).
    explicit SingleInstance(DWORD waitMs = 5000);
    ~SingleInstance();
    SingleInstance(const SingleInstance&) = delete;
    SingleInstance& operator=(const SingleInstance&) = delete;

    // This copy is to run: no other copy holds the mark, or whatever holds
    // it did not name, in time, a main window of this program.
    bool IsFirst() const { return first_; }
    // The first copy tells the next ones where its main window is.
    void Publish(HWND main);
    // From a later copy: brings the first copy's main window up, restored
    // and in front. False when that window is gone.
    bool ShowFirst() const;

private:
    UniqueKernelHandle mapping_;
    void* view_ = nullptr;
    bool first_ = false;
    HWND firstWindow_ = nullptr;
};

// The mark's name: per session, with the user's SID.
std::wstring InstanceName();
// Whether `window` is the main window of a running copy of this program:
// its class, and its process started from this same executable.
bool IsMainWindowOfThisProgram(HWND window);

// The message a later copy posts to the first copy's main window.
UINT ShowMainWindowMessage();
// The message that ends the running copy without a question (sent by the
// uninstaller and by an installer that replaces the program).
UINT ExitMessage();

}  // namespace zemla::win

#pragma once
// One running copy per user and session: a second start shows the first
// copy's main window and ends.
#include <windows.h>

#include "platform/win32/unique_handle.h"

namespace zemla::win {

class SingleInstance {
public:
    SingleInstance();
    ~SingleInstance();
    SingleInstance(const SingleInstance&) = delete;
    SingleInstance& operator=(const SingleInstance&) = delete;

    // This is the first copy of the user's session.
    bool IsFirst() const { return first_; }
    // The first copy tells the next ones where its main window is.
    void Publish(HWND main);
    // From a later copy: brings the first copy's main window up, restored
    // and in front. False when there is no window to show (yet).
    bool ShowFirst() const;

private:
    UniqueHandle<HANDLE, &::CloseHandle> mapping_;
    void* view_ = nullptr;
    bool first_ = false;
};

// The message a later copy posts to the first copy's main window.
UINT ShowMainWindowMessage();
// The message that ends the running copy without a question (sent by the
// uninstaller and by an installer that replaces the program).
UINT ExitMessage();

}  // namespace zemla::win

#pragma once
// The program's dialogs: each exists at most once; opening one that is open
// shows the same window. A modal one keeps its owner waiting until it closes.
#include <windows.h>

#include <functional>
#include <map>
#include <memory>

#include "shell/settings.h"
#include "shell/shell_ports.h"
#include "ui/layout.h"
#include "ui/win32/window.h"

namespace zemla::win {

// A dialog window the manager can hold; it reports its own end.
class DialogWindow : public Window {
public:
    std::function<void()> onClosed;
    // Creates the window (hidden), owned by `owner`.
    virtual bool Create(HWND owner) = 0;

protected:
    void OnFinalMessage() override {
        if (onClosed) onClosed();
    }
    // A fixed tool window of `client` twips, hidden until the manager shows it.
    bool CreateTool(HWND owner, const wchar_t* className, const wchar_t* caption,
                    const TwipsRect& client);
    int dpi_ = 96;
};

class Dialogs {
public:
    using Factory = std::function<std::unique_ptr<DialogWindow>(Dialog)>;
    Dialogs(const SettingsStore& settings, Factory factory)
        : settings_(settings), factory_(std::move(factory)) {}

    void Open(Dialog dialog, bool modal, HWND owner);
    HWND Find(Dialog dialog) const;
    void CloseAll();

private:
    const SettingsStore& settings_;
    Factory factory_;
    std::map<Dialog, std::unique_ptr<DialogWindow>> open_;
    std::vector<std::unique_ptr<DialogWindow>> ended_;  // freed outside their own messages
};

}  // namespace zemla::win

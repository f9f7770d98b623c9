#pragma once
// The program's dialogs: each exists at most once; opening one that is open
// shows the same window. A modal one keeps its owner waiting until it closes.
#include <windows.h>

#include <functional>
#include <map>
#include <memory>
#include <vector>

#include "ui/layout.h"
#include "ui/win32/form.h"
#include "ui/win32/message_loop.h"
#include "ui/win32/window.h"

namespace zemla::win {

// A dialog window the host can hold; it reports its own end. Its controls
// are a form laid out from twips and grown to their captions, again whenever
// its DPI or the system's text settings change; Esc closes it and Enter
// presses its default button.
class DialogWindow : public Window {
public:
    std::function<void()> onClosed;
    // Creates the window (hidden), owned by `owner`.
    virtual bool Create(HWND owner) = 0;
    // Puts the keyboard focus back where it was when the window was last
    // left, or on its first control.
    void TakeFocus() { focus_.Take(hwnd()); }

protected:
    void OnFinalMessage() override {
        if (onClosed) onClosed();
    }
    // A fixed tool window of `client` twips at the DPI of the monitor it
    // opens on, hidden until the host shows it; then `controls` in tab order.
    bool CreateTool(HWND owner, const wchar_t* className, const wchar_t* caption, const TwipsRect& client,
                    std::vector<ControlSpec> controls, std::vector<FontSpec> fonts);
    // Places the form at the window's DPI and sizes the window to hold it.
    void LayOut();
    // After each layout: what the form does not place (list columns, say).
    virtual void AfterLayOut() {}
    // The dialog's own messages.
    virtual LRESULT DialogMessage(UINT msg, WPARAM wp, LPARAM lp) = 0;
    // The button Enter presses, or 0.
    int defaultButton_ = 0;
    Form form_;
    int dpi_ = 96;

private:
    LRESULT HandleMessage(UINT msg, WPARAM wp, LPARAM lp) final;
    TwipsRect client_;
    std::vector<FontSpec> fonts_;
    KeyboardFocus focus_;
};

class DialogHost {
public:
    using Factory = std::function<std::unique_ptr<DialogWindow>(int kind)>;
    // `keepOnTop` says whether a dialog that loads now stays above other
    // windows; it is asked at each load.
    DialogHost(Factory factory, std::function<bool()> keepOnTop)
        : factory_(std::move(factory)), keepOnTop_(std::move(keepOnTop)) {}

    void Open(int kind, bool modal, HWND owner);
    HWND Find(int kind) const;
    DialogWindow* Object(int kind) const;
    void CloseAll();

private:
    Factory factory_;
    std::function<bool()> keepOnTop_;
    std::map<int, std::unique_ptr<DialogWindow>> open_;
    std::vector<std::unique_ptr<DialogWindow>> ended_;  // freed outside their own messages
};

}  // namespace zemla::win

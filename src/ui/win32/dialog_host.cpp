#include "ui/win32/dialog_host.h"

#include "ui/win32/common_controls.h"
#include "ui/win32/controls.h"
#include "ui/win32/message_loop.h"

namespace zemla::win {

namespace {
constexpr DWORD kToolStyle = WS_POPUP | WS_CAPTION | WS_SYSMENU | WS_CLIPCHILDREN;
constexpr DWORD kToolExStyle = WS_EX_TOOLWINDOW | WS_EX_CONTROLPARENT;
}  // namespace

bool DialogWindow::CreateTool(HWND owner, const wchar_t* className, const wchar_t* caption,
                              const TwipsRect& client, std::vector<ControlSpec> controls,
                              std::vector<FontSpec> fonts) {
    Register(className, nullptr, ::GetSysColorBrush(COLOR_BTNFACE));
    client_ = client;
    fonts_ = std::move(fonts);
    dpi_ = WindowDpi(owner);
    const SIZE size = OuterSize(client, kToolStyle, kToolExStyle, dpi_);
    if (!CreateAs(className, caption, kToolStyle, kToolExStyle, size.cx, size.cy, owner)) return false;
    TakeDialogKeys(hwnd());
    // Centred over the work area of the monitor it opens on, at that
    // monitor's DPI.
    RECT work{};
    ::SystemParametersInfoW(SPI_GETWORKAREA, 0, &work, 0);
    ::SetWindowPos(hwnd(), nullptr, work.left + (work.right - work.left - size.cx) / 2,
                   work.top + (work.bottom - work.top - size.cy) / 2, 0, 0,
                   SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
    dpi_ = WindowDpi(hwnd());
    form_.Create(hwnd(), std::move(controls));
    LayOut();
    return true;
}

void DialogWindow::LayOut() {
    const SIZE client = form_.Place(dpi_, client_, fonts_);
    RECT outer{0, 0, client.cx, client.cy};
    ::AdjustWindowRectEx(&outer, kToolStyle, FALSE, kToolExStyle);
    ::SetWindowPos(hwnd(), nullptr, 0, 0, outer.right - outer.left, outer.bottom - outer.top,
                   SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    AfterLayOut();
    ::InvalidateRect(hwnd(), nullptr, TRUE);
}

LRESULT DialogWindow::HandleMessage(UINT msg, WPARAM wp, LPARAM lp) {
    switch (msg) {
        case WM_NEXTDLGCTL:
            KeyboardFocus::MoveTo(hwnd(), wp, lp);
            return 0;
        case WM_ACTIVATE:
            focus_.OnActivate(hwnd(), wp);
            return 0;
        case WM_DPICHANGED:
            dpi_ = TakeNewDpi(hwnd(), wp, lp);
            LayOut();
            return 0;
        case WM_SETTINGCHANGE:
        case WM_THEMECHANGED:
            // Text size, fonts or a high-contrast theme: measure again.
            LayOut();
            break;
        case WM_SYSCOLORCHANGE:
            ::InvalidateRect(hwnd(), nullptr, TRUE);
            break;
        case DM_GETDEFID:
            return defaultButton_ ? MAKELRESULT(defaultButton_, DC_HASDEFID) : 0;
        case WM_COMMAND:
            // Esc, through the dialog keys.
            if (LOWORD(wp) == IDCANCEL && HIWORD(wp) == BN_CLICKED) {
                ::SendMessageW(hwnd(), WM_CLOSE, 0, 0);
                return 0;
            }
            break;
        default: break;
    }
    return DialogMessage(msg, wp, lp);
}

void DialogHost::Open(int dialog, bool modal, HWND owner) {
    NeedCommonControls();
    ended_.clear();
    HWND hwnd = Find(dialog);
    if (!hwnd) {
        auto window = factory_(dialog);
        if (!window || !window->Create(modal ? owner : nullptr)) return;
        window->onClosed = [this, dialog] {
            // The window's own message is still on the stack: keep the
            // object until the next call.
            if (auto it = open_.find(dialog); it != open_.end()) {
                ended_.push_back(std::move(it->second));
                open_.erase(it);
            }
        };
        hwnd = window->hwnd();
        open_[dialog] = std::move(window);
        // The one place of the top-most rule for dialogs.
        if (keepOnTop_ && keepOnTop_()) SetWindowTopMost(hwnd, true);
    }
    ::ShowWindow(hwnd, SW_SHOWNORMAL);
    ::SetForegroundWindow(hwnd);
    open_[dialog]->TakeFocus();
    if (!modal || !owner) return;

    ::EnableWindow(owner, FALSE);
    RunModalLoop(hwnd);
    ::EnableWindow(owner, TRUE);
    ::SetForegroundWindow(owner);
}

HWND DialogHost::Find(int dialog) const {
    const auto it = open_.find(dialog);
    return it == open_.end() ? nullptr : it->second->hwnd();
}

DialogWindow* DialogHost::Object(int dialog) const {
    const auto it = open_.find(dialog);
    return it == open_.end() ? nullptr : it->second.get();
}

void DialogHost::CloseAll() {
    std::vector<HWND> windows;
    for (const auto& [d, w] : open_) windows.push_back(w->hwnd());
    for (HWND w : windows) {
        if (::IsWindow(w)) ::SendMessageW(w, WM_CLOSE, 0, 0);
    }
}

}  // namespace zemla::win

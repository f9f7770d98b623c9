#include "ui/win32/dialog_host.h"

#include "ui/win32/controls.h"
#include "ui/win32/message_loop.h"

namespace zemla::win {

bool DialogWindow::CreateTool(HWND owner, const wchar_t* className, const wchar_t* caption,
                              const TwipsRect& client) {
    Register(className, nullptr, ::GetSysColorBrush(COLOR_BTNFACE));
    constexpr DWORD style = WS_POPUP | WS_CAPTION | WS_SYSMENU | WS_CLIPCHILDREN;
    constexpr DWORD exStyle = WS_EX_TOOLWINDOW;
    dpi_ = WindowDpi(owner);
    const SIZE size = OuterSize(client, style, exStyle, dpi_);
    if (!CreateAs(className, caption, style, exStyle, size.cx, size.cy, owner)) return false;
    TakeDialogKeys(hwnd());
    // Centred over the screen's work area.
    RECT work{};
    ::SystemParametersInfoW(SPI_GETWORKAREA, 0, &work, 0);
    ::SetWindowPos(hwnd(), nullptr, work.left + (work.right - work.left - size.cx) / 2,
                   work.top + (work.bottom - work.top - size.cy) / 2, 0, 0,
                   SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
    return true;
}

void DialogHost::Open(int dialog, bool modal, HWND owner) {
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

void DialogHost::CloseAll() {
    std::vector<HWND> windows;
    for (const auto& [d, w] : open_) windows.push_back(w->hwnd());
    for (HWND w : windows) {
        if (::IsWindow(w)) ::SendMessageW(w, WM_CLOSE, 0, 0);
    }
}

}  // namespace zemla::win

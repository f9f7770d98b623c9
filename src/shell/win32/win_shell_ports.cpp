#include "shell/win32/win_shell_ports.h"

#include <shellapi.h>

#include "platform/win32/wide.h"

namespace zemla::win {

std::uint32_t WinNotifyShell::RecordSize() const { return NOTIFYICONDATAW_V1_SIZE; }

bool WinNotifyShell::Notify(int message, const NotifyRecord& r) {
    NOTIFYICONDATAW data{};
    data.cbSize = r.cbSize;
    data.hWnd = reinterpret_cast<HWND>(r.hWnd);
    data.uID = r.uID;
    data.uFlags = r.uFlags;
    data.uCallbackMessage = r.uCallbackMessage;
    data.hIcon = reinterpret_cast<HICON>(r.hIcon);
    lstrcpynW(data.szTip, Widen(r.szTip).c_str(), 64);
    return ::Shell_NotifyIconW(static_cast<DWORD>(message), &data) != FALSE;
}

void WinTimer::SetEnabled(bool enabled) {
    if (!window_) return;
    if (enabled) {
        ::SetTimer(window_, id_, ms_, nullptr);
    } else {
        ::KillTimer(window_, id_);
    }
}

void WinShellOpen::Open(const std::string& file, const std::string& folder) {
    ::ShellExecuteW(owner_, L"open", Widen(file).c_str(), nullptr, Widen(folder).c_str(),
                    SW_SHOWNORMAL);
}

namespace {

UINT IconFlag(MessageIcon icon) {
    switch (icon) {
        case MessageIcon::Question: return MB_ICONQUESTION;
        case MessageIcon::Critical: return MB_ICONSTOP;
        case MessageIcon::Exclamation: return MB_ICONEXCLAMATION;
        case MessageIcon::Information: break;
    }
    return MB_ICONINFORMATION;
}

// The dialog in front, so that its questions come up over it.
HWND ActiveOwner(HWND fallback) {
    const HWND active = ::GetActiveWindow();
    return active ? active : fallback;
}

}  // namespace

bool WinMessageBox::AskYesNo(std::string_view text, std::string_view title, MessageIcon icon) {
    return ::MessageBoxW(ActiveOwner(owner_), Widen(text).c_str(), Widen(title).c_str(),
                         MB_YESNO | IconFlag(icon)) == IDYES;
}

void WinMessageBox::Inform(std::string_view text, std::string_view title, MessageIcon icon) {
    ::MessageBoxW(ActiveOwner(owner_), Widen(text).c_str(), Widen(title).c_str(),
                  MB_OK | IconFlag(icon));
}

}  // namespace zemla::win

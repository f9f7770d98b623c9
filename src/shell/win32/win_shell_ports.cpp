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

bool WinMessageBox::AskYesNo(std::string_view text, std::string_view title) {
    return ::MessageBoxW(owner_, Widen(text).c_str(), Widen(title).c_str(),
                         MB_YESNO | MB_ICONINFORMATION) == IDYES;
}

void WinMessageBox::Inform(std::string_view text, std::string_view title) {
    ::MessageBoxW(owner_, Widen(text).c_str(), Widen(title).c_str(), MB_OK | MB_ICONINFORMATION);
}

}  // namespace zemla::win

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
    if (r.uFlags & NIF_INFO) {
        // A balloon needs the record's later form, which carries it.
        data.cbSize = sizeof data;
        lstrcpynW(data.szInfoTitle, Widen(r.szInfoTitle).c_str(), ARRAYSIZE(data.szInfoTitle));
        lstrcpynW(data.szInfo, Widen(r.szInfo).c_str(), ARRAYSIZE(data.szInfo));
        data.dwInfoFlags = NIIF_INFO;
    }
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

}  // namespace zemla::win

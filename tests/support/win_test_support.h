#pragma once
// Helpers for the tests that drive real windows under Wine.
#include <windows.h>
#include <commctrl.h>

#include <chrono>
#include <functional>
#include <string>
#include <vector>

#include "fakes.h"
#include "platform/win32/thread_waits.h"
#include "shell/shell_ports.h"
#include "shell/tray.h"
#include "ui/win32/message_loop.h"

namespace zemla::test {

// A list view's cell, its rows, and a row selected as a click selects it.
inline std::wstring RowText(HWND list, int row, int column = 0) {
    wchar_t buf[512] = {};
    LVITEMW item{};
    item.iSubItem = column;
    item.pszText = buf;
    item.cchTextMax = 512;
    ::SendMessageW(list, LVM_GETITEMTEXTW, row, reinterpret_cast<LPARAM>(&item));
    return buf;
}

inline int Rows(HWND list) { return static_cast<int>(::SendMessageW(list, LVM_GETITEMCOUNT, 0, 0)); }

inline void SelectRow(HWND list, int row) {
    LVITEMW item{};
    item.stateMask = LVIS_SELECTED | LVIS_FOCUSED;
    item.state = LVIS_SELECTED | LVIS_FOCUSED;
    ::SendMessageW(list, LVM_SETITEMSTATE, row, reinterpret_cast<LPARAM>(&item));
}

// Handles pending messages until `done` or the time runs out, dialog keys
// routed and the thread's objects waited for as the program's own loop does;
// a WM_QUIT met on the way (a closed main window) is dropped.
inline bool PumpUntil(const std::function<bool()>& done, int timeoutMs = 3000) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    for (;;) {
        MSG msg;
        while (::PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
            if (msg.message == WM_QUIT || win::RouteDialogKeys(msg)) continue;
            ::TranslateMessage(&msg);
            ::DispatchMessageW(&msg);
        }
        if (done()) return true;
        if (std::chrono::steady_clock::now() > end) return false;
        win::WaitForInputOrObjects(10);
    }
}

inline void Pump(int ms = 50) {
    PumpUntil([] { return false; }, ms);
}

// Records every notify call and forwards it to the real shell.
class RecordingNotify : public INotifyShell {
public:
    explicit RecordingNotify(INotifyShell& real) : real_(real) {}
    std::vector<std::pair<int, NotifyRecord>> calls;
    std::uint32_t RecordSize() const override { return real_.RecordSize(); }
    std::size_t MaxTip() const override { return real_.MaxTip(); }
    bool Notify(int message, const NotifyRecord& record) override {
        calls.emplace_back(message, record);
        return real_.Notify(message, record);
    }

private:
    INotifyShell& real_;
};

inline std::wstring Text(HWND hwnd) {
    wchar_t buf[512];
    const int n = ::GetWindowTextW(hwnd, buf, 512);
    return std::wstring(buf, static_cast<size_t>(n));
}

// The program's main windows (its class), of one process or, for 0, of any.
inline std::vector<HWND> MainWindowsOf(DWORD process) {
    struct Search {
        DWORD process;
        std::vector<HWND> found;
    } search{process, {}};
    ::EnumWindows(
        [](HWND w, LPARAM p) -> BOOL {
            auto& s = *reinterpret_cast<Search*>(p);
            wchar_t cls[64] = {};
            ::GetClassNameW(w, cls, 64);
            DWORD owner = 0;
            ::GetWindowThreadProcessId(w, &owner);
            if (std::wstring(cls) == L"ZemlaMain" && (s.process == 0 || owner == s.process)) s.found.push_back(w);
            return TRUE;
        },
        reinterpret_cast<LPARAM>(&search));
    return search.found;
}

}  // namespace zemla::test

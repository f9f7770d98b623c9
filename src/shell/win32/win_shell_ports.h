#pragma once
// The shell's ports over Win32: the notify call, the flash timer and
// opening a document.
#include <windows.h>

#include "shell/shell_ports.h"
#include "shell/tray.h"

namespace zemla::win {

class WinNotifyShell final : public INotifyShell {
public:
    std::uint32_t RecordSize() const override;
    std::size_t MaxTip() const override { return 63; }
    bool Notify(int message, const NotifyRecord& record) override;
};

class WinTimer final : public ITimer {
public:
    WinTimer(HWND& window, UINT_PTR id, UINT milliseconds)
        : window_(window), id_(id), ms_(milliseconds) {}
    void SetEnabled(bool enabled) override;

private:
    HWND& window_;  // the window may be made after the timer
    UINT_PTR id_;
    UINT ms_;
};

class WinShellOpen final : public IShellOpen {
public:
    explicit WinShellOpen(HWND& owner) : owner_(owner) {}
    void Open(const std::string& file, const std::string& folder) override;

private:
    HWND& owner_;
};

}  // namespace zemla::win

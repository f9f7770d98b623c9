#pragma once
// The real program in a process of its own, as the user and the system see
// it: started, found by its main window, ended politely with the message an
// uninstaller sends, or killed.
#include <windows.h>

#include <memory>
#include <string>
#include <vector>

#include "cross_process.h"
#include "win_test_support.h"

namespace zemla::test {

// The program's main window in that process, if it has one.
inline HWND MainWindowOf(DWORD process) {
    const std::vector<HWND> found = MainWindowsOf(process);
    return found.empty() ? nullptr : found.front();
}

// Wine's crash dialog would keep a crashed process waiting for a click:
// in this prefix a crash ends the process, as it does for the user.
inline void NoCrashDialog() {
    const DWORD off = 0;
    ::RegSetKeyValueW(HKEY_CURRENT_USER, L"Software\\Wine\\WineDbg", L"ShowCrashDialog", REG_DWORD, &off,
                      sizeof off);
}

class ProgramProcess {
public:
    explicit ProgramProcess(const std::wstring& exe, const std::wstring& arguments = L"")
        : process_(std::make_unique<ChildProcess>(exe, arguments)) {}

    ChildProcess& Child() { return *process_; }
    DWORD Id() const { return ::GetProcessId(process_->Process()); }
    bool Running() const { return ::WaitForSingleObject(process_->Process(), 0) == WAIT_TIMEOUT; }

    // Its main window, once it has made it.
    HWND Main(int timeoutMs = 40000) {
        if (main_ && ::IsWindow(main_)) return main_;
        PumpUntil([&] { return (main_ = MainWindowOf(Id())) != nullptr || !Running(); }, timeoutMs);
        return main_;
    }

    // The exit an uninstaller asks for: no question, every count kept.
    std::optional<DWORD> EndPolitely(int timeoutMs = 15000) {
        const HWND main = Main(5000);
        if (main) {
            DWORD_PTR ignored = 0;
            ::SendMessageTimeoutW(main, ::RegisterWindowMessageW(L"Zemla Pop-Ups: exit"), 0, 0, SMTO_ABORTIFHUNG,
                                  5000, &ignored);
        }
        return process_->Finish(timeoutMs);
    }
    void Kill() { process_->Kill(); }

private:
    std::unique_ptr<ChildProcess> process_;
    HWND main_ = nullptr;
};

}  // namespace zemla::test

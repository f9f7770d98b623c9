// Looks at Wine's desktop from inside the prefix, for the scripts that start
// the program the way a user does:
//   desktop_probe taskbar [seconds]   waits until the desktop's taskbar
//                                     ("Shell_TrayWnd") is made
//   desktop_probe start PROGRAM [ARGS...]
//                                     waits for the taskbar (two minutes at
//                                     most), then runs PROGRAM and returns
//                                     its exit code once it ends
//   desktop_probe shown [seconds]     waits until the program's main window is
//                                     visible and its icon is in the tray;
//                                     prints the window's handle in hex (the
//                                     X side can then be checked by its name)
//   desktop_probe end [seconds]       ends the running copy as an uninstaller
//                                     does, and waits until it is gone
// Exits 0 when what it waited for came in time.
#include <windows.h>
#include <shellapi.h>

#include <cstdio>
#include <cwchar>
#include <string>

namespace {

HWND MainWindow() { return ::FindWindowW(L"ZemlaMain", nullptr); }

// The notification area says whether it holds an icon: a change that changes
// nothing succeeds only for an icon it has (the program's is id 1).
bool TrayHoldsIcon(HWND owner) {
    NOTIFYICONDATAW data{};
    data.cbSize = sizeof data;
    data.hWnd = owner;
    data.uID = 1;
    data.uFlags = 0;
    return ::Shell_NotifyIconW(NIM_MODIFY, &data) != FALSE;
}

template <typename Check>
bool WaitFor(int seconds, Check check) {
    const ULONGLONG end = ::GetTickCount64() + static_cast<ULONGLONG>(seconds) * 1000;
    for (;;) {
        if (check()) return true;
        if (::GetTickCount64() >= end) return false;
        ::Sleep(100);
    }
}

// Made with the desktop; without the shell's taskbar Wine shows it only
// once it holds an icon.
bool TaskbarUp() { return ::FindWindowW(L"Shell_TrayWnd", nullptr) != nullptr; }

int Taskbar(int seconds) {
    if (WaitFor(seconds, TaskbarUp)) return 0;
    std::puts("no taskbar");
    return 1;
}

std::wstring Quoted(const std::wstring& argument) {
    if (!argument.empty() && argument.find_first_of(L" \t\"") == std::wstring::npos) return argument;
    return L"\"" + argument + L"\"";
}

int Start(int argc, wchar_t** argv) {
    if (!WaitFor(120, TaskbarUp)) return std::puts("no taskbar"), 1;
    std::wstring line;
    for (int i = 2; i < argc; ++i) line += (i > 2 ? L" " : L"") + Quoted(argv[i]);
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process{};
    if (!::CreateProcessW(argv[2], line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup,
                          &process)) {
        std::printf("cannot start %ls: %lu\n", argv[2], ::GetLastError());
        return 1;
    }
    ::CloseHandle(process.hThread);
    ::WaitForSingleObject(process.hProcess, INFINITE);
    DWORD code = 1;
    ::GetExitCodeProcess(process.hProcess, &code);
    ::CloseHandle(process.hProcess);
    return static_cast<int>(code);
}

int Shown(int seconds) {
    HWND main = nullptr;
    const bool window = WaitFor(seconds, [&] {
        main = MainWindow();
        return main && ::IsWindowVisible(main);
    });
    if (!window) return std::puts("no main window"), 1;
    if (!WaitFor(seconds, [&] { return TrayHoldsIcon(main); })) return std::puts("no tray icon"), 1;
    std::printf("0x%llx\n", static_cast<unsigned long long>(reinterpret_cast<UINT_PTR>(main)));
    return 0;
}

int End(int seconds) {
    if (const HWND main = MainWindow()) {
        ::PostMessageW(main, ::RegisterWindowMessageW(L"Zemla Pop-Ups: exit"), 0, 0);
    }
    if (WaitFor(seconds, [] { return MainWindow() == nullptr; })) return 0;
    std::puts("still running");
    return 1;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
    const std::wstring what = argc > 1 ? argv[1] : L"";
    const int seconds = argc > 2 ? std::wcstol(argv[2], nullptr, 10) : 60;
    if (what == L"start" && argc > 2) return Start(argc, argv);
    if (what == L"taskbar") return Taskbar(seconds);
    if (what == L"shown") return Shown(seconds);
    if (what == L"end") return End(seconds);
    std::fputs("usage: desktop_probe taskbar|shown|end [seconds] | start PROGRAM [ARGS...]\n", stderr);
    return 2;
}

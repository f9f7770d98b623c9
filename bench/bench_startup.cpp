// From the start of the process to its main window, and the private memory
// once it has settled, for the program beside a minimal tray program (the
// floor, minimal_tray.exe), both started in turn in the same run so
// that the machine's load falls on both alike.
//
// "Window" is the first moment the main window is visible and its thread
// answers a sent message, that is, it is back in its message loop with the
// window up; "idle" is when the process first waits for input with nothing
// left in its queue (work put off until after the window included);
// "private" is the private bytes a second after the window came up.
//
// Usage: bench_startup_win [rounds] [program] [floor]; by default the
// program is ..\zemla.exe and the floor minimal_tray.exe beside this
// benchmark. A second floor, minimal_tray_cc.exe, is the first with the
// common controls (version 6, asked for by a manifest that asks for nothing
// else): the share of the platform's that any window with such controls
// pays.
#include <windows.h>
#include <psapi.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <cwctype>
#include <string>
#include <vector>

#include "platform/win32/wide.h"

#include "timing.h"

using Clock = std::chrono::steady_clock;

namespace {

using zemla::bench::Median;

struct Program {
    const char* name;
    std::wstring path;
    const wchar_t* windowClass;
    UINT closeMessage;  // posted to the main window to end the program without a question
};

struct Start {
    double window = 0, idle = 0, privateBytes = 0;
    bool ok = false;
};

double Ms(Clock::time_point from, Clock::time_point to) {
    return std::chrono::duration<double, std::milli>(to - from).count();
}

std::wstring Beside(const std::wstring& name) {
    wchar_t self[MAX_PATH];
    const DWORD length = ::GetModuleFileNameW(nullptr, self, MAX_PATH);
    std::wstring folder(self, length);
    folder.erase(folder.find_last_of(L'\\') + 1);
    wchar_t full[MAX_PATH];
    const DWORD fullLength = ::GetFullPathNameW((folder + name).c_str(), MAX_PATH, full, nullptr);
    return std::wstring(full, fullLength);
}

// The program's settings and data, so that the first start of the run is
// not also its first start ever in this prefix (the warm-up start does that).
void CleanProgramRegistry() {
    ::RegDeleteTreeW(HKEY_CURRENT_USER, L"Software\\Zemla Pop-Ups");
    ::RegDeleteTreeW(HKEY_CURRENT_USER, L"Software\\Fendrel");
}

std::wstring Lower(std::wstring s) {
    for (wchar_t& c : s) c = static_cast<wchar_t>(::towlower(c));
    return s;
}

// Under Wine the process's own counters leave private memory at 0, and a
// Windows process sees the host's /proc through drive Z:. The private
// memory there: the anonymous pages in memory or swapped out. The process
// is the one whose command line holds the program's full path (each
// worktree builds at a path of its own).
double UnixPrivateBytes(const std::wstring& path) {
    const std::wstring wanted = Lower(path);
    WIN32_FIND_DATAW found;
    const HANDLE search = ::FindFirstFileW(L"Z:\\proc\\*", &found);
    if (search == INVALID_HANDLE_VALUE) return 0;
    double bytes = 0;
    do {
        if (found.cFileName[0] < L'0' || found.cFileName[0] > L'9') continue;
        const std::wstring folder = std::wstring(L"Z:\\proc\\") + found.cFileName;
        auto read = [](const std::wstring& file) {
            std::string text;
            const HANDLE h = ::CreateFileW(file.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0,
                                           nullptr);
            if (h == INVALID_HANDLE_VALUE) return text;
            char buffer[4096];
            DWORD got = 0;
            while (::ReadFile(h, buffer, sizeof buffer, &got, nullptr) && got > 0) text.append(buffer, got);
            ::CloseHandle(h);
            return text;
        };
        std::string command = read(folder + L"\\cmdline");
        for (char& c : command) c = c ? c : ' ';
        const std::wstring line = Lower(zemla::win::Widen(command));
        // This benchmark's own command line may name the program too.
        if (line.find(wanted) == std::wstring::npos || line.find(L"bench_startup") != std::wstring::npos) continue;
        const std::string status = read(folder + L"\\status");
        for (const char* field : {"RssAnon:", "VmSwap:"}) {
            const auto at = status.find(field);
            if (at != std::string::npos) bytes += std::atof(status.c_str() + at + std::strlen(field)) * 1024;
        }
        break;
    } while (::FindNextFileW(search, &found));
    ::FindClose(search);
    return bytes;
}

// The main window of the process `pid`, once it is visible.
HWND VisibleWindowOf(DWORD pid, const wchar_t* windowClass) {
    for (HWND window = nullptr; (window = ::FindWindowExW(nullptr, window, windowClass, nullptr)) != nullptr;) {
        DWORD owner = 0;
        ::GetWindowThreadProcessId(window, &owner);
        if (owner == pid && ::IsWindowVisible(window)) return window;
    }
    return nullptr;
}

Start Run(const Program& program) {
    Start result;
    std::wstring command = L"\"" + program.path + L"\"";
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION child{};
    const auto t0 = Clock::now();
    if (!::CreateProcessW(program.path.c_str(), command.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                          &startup, &child)) {
        std::printf("cannot start %s (%lu)\n", program.name, ::GetLastError());
        return result;
    }
    HWND window = nullptr;
    const auto deadline = t0 + std::chrono::seconds(20);
    while (!(window = VisibleWindowOf(child.dwProcessId, program.windowClass)) && Clock::now() < deadline) {
        if (::WaitForSingleObject(child.hProcess, 1) == WAIT_OBJECT_0) break;
    }
    DWORD_PTR answer = 0;
    if (window && ::SendMessageTimeoutW(window, WM_NULL, 0, 0, SMTO_NORMAL, 20000, &answer)) {
        result.window = Ms(t0, Clock::now());
        ::WaitForInputIdle(child.hProcess, 20000);
        result.idle = Ms(t0, Clock::now());
        ::Sleep(1000);
        PROCESS_MEMORY_COUNTERS_EX memory{};
        memory.cb = sizeof memory;
        if (::GetProcessMemoryInfo(child.hProcess, reinterpret_cast<PROCESS_MEMORY_COUNTERS*>(&memory),
                                   sizeof memory)) {
            result.privateBytes = static_cast<double>(memory.PrivateUsage);
        }
        if (result.privateBytes == 0) result.privateBytes = UnixPrivateBytes(program.path);
        result.ok = true;
        ::PostMessageW(window, program.closeMessage, 0, 0);
    } else {
        std::printf("%s: no window within the time\n", program.name);
    }
    if (::WaitForSingleObject(child.hProcess, 20000) != WAIT_OBJECT_0) {
        std::printf("%s did not end: stopped\n", program.name);
        ::TerminateProcess(child.hProcess, 1);
        ::WaitForSingleObject(child.hProcess, 5000);
    }
    ::CloseHandle(child.hThread);
    ::CloseHandle(child.hProcess);
    return result;
}

}  // namespace

int main(int argc, char** argv) {
    std::setvbuf(stdout, nullptr, _IONBF, 0);
    const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 9;
    // The second floor is the first with the common controls loaded, as
    // any program with visual-styles controls has them: what the platform
    // charges for them alone, beside what the program adds.
    constexpr int kPrograms = 3;
    const Program programs[kPrograms] = {
        {"Zemla Pop-Ups", argc > 2 ? zemla::win::Widen(argv[2]) : Beside(L"..\\zemla.exe"), L"ZemlaMain",
         ::RegisterWindowMessageW(L"Zemla Pop-Ups: exit")},
        {"minimal tray program", argc > 3 ? zemla::win::Widen(argv[3]) : Beside(L"minimal_tray.exe"),
         L"ZemlaBenchMinimalTray", WM_CLOSE},
        {"  with common controls", Beside(L"minimal_tray_cc.exe"), L"ZemlaBenchMinimalTray", WM_CLOSE},
    };
    CleanProgramRegistry();
    for (const Program& p : programs) Run(p);  // warm-up: first start in the prefix, files in the cache

    std::vector<double> window[kPrograms], idle[kPrograms], memory[kPrograms];
    std::vector<double> paired;  // each round's program beside its floor
    for (int r = 0; r < rounds; ++r) {
        // Each program goes first in turn.
        Start round[kPrograms];
        for (int k = 0; k < kPrograms; ++k) {
            const int which = (r + k) % kPrograms;
            const Start s = round[which] = Run(programs[which]);
            if (!s.ok) continue;
            window[which].push_back(s.window);
            idle[which].push_back(s.idle);
            memory[which].push_back(s.privateBytes);
        }
        if (round[0].ok && round[1].ok) paired.push_back(round[0].window / round[1].window);
    }
    std::printf("%-24s %6s %10s %10s %12s\n", "start-up (medians)", "runs", "window", "idle", "private");
    for (int i = 0; i < kPrograms; ++i) {
        std::printf("%-24s %6zu %8.1fms %8.1fms %10.1fMB\n", programs[i].name, window[i].size(), Median(window[i]),
                    Median(idle[i]), Median(memory[i]) / 1048576.0);
    }
    const auto ratio = [&](int a, int b) {
        std::printf("%9.2fx %9.2fx %11.2fx", Median(window[a]) / std::max(Median(window[b]), 1e-9),
                    Median(idle[a]) / std::max(Median(idle[b]), 1e-9),
                    Median(memory[a]) / std::max(Median(memory[b]), 1e-9));
    };
    std::printf("%-32s", "ratio");
    ratio(0, 1);
    std::printf("  (paired window %.2fx)\n%-32s", Median(paired), "  common controls alone");
    ratio(2, 1);
    std::printf("\n");
    return 0;
}

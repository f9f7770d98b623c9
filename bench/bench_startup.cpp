// The two starts of the program, each beside a floor, all four started in
// turn in every round so that the machine's load falls on all alike, and
// each start compared with its floor of the same round.
//
// The start into the tray (the stored window state says hidden, as at every
// sign-in) beside the minimal tray program started hidden (minimal_tray.exe):
// "ready" is when the icon is in the notification area (the taskbar answers
// a change to it) and, for the program, the watch has asked the first
// browser window for its document (a content window of this benchmark's
// own, which answers with none).
//
// The shown start beside the same window as a dialog made from a template
// with the same controls, captions and fonts and nothing behind them
// (minimal_dialog.exe): "window" is the first moment the main window is
// visible and its thread answers a sent message, that is, it is back in its
// message loop with the window up and painted; "idle" is when the process
// first waits for input with nothing left in its queue (work put off until
// after the window included).
//
// Each start is also set beside its floor built to watch the browsers the
// least way there is (minimal_watch_tray.exe, ready when it asked the same
// content window; minimal_watch_dialog.exe, which starts its watch once its
// window is up, as the program does): what the platform charges any program
// for watching, apart from what this program adds.
//
// "private" is the private bytes a second after the start was ready.
//
// Usage: bench_startup_win [rounds] [program]; by default the program is
// ..\zemla.exe, the floors beside this benchmark.
#include <windows.h>
#include <psapi.h>
#include <shellapi.h>
#include <tlhelp32.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <cwctype>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "platform/win32/unique_handle.h"
#include "platform/win32/wide.h"

#include "timing.h"

using Clock = std::chrono::steady_clock;

namespace {

using zemla::bench::Median;

// How a start counts as ready.
enum class Ready { Window, Tray };

struct Program {
    const char* name;
    std::wstring path;
    const wchar_t* windowClass;
    UINT closeMessage;  // posted to the main window to end the program without a question
    Ready ready;
    // The program's stored window state, written before each start ("True":
    // into the tray); nothing for a floor.
    const wchar_t* windowState = nullptr;
    bool startHidden = false;  // a floor shown as SW_HIDE asks
    // Posted once the start was ready and its memory read: the main window
    // is asked for as a second copy of the program asks for it.
    UINT openMessage = 0;
    // A floor that watches the browsers: ready once it asked the content
    // window, as the program is.
    bool watches = false;
    // Its threads are counted again once idle.
    bool countIdleThreads = false;
};

constexpr DWORD kIdleAfterMs = 6000;

int Threads(DWORD pid) {
    const HANDLE snapshot = ::CreateToolhelp32Snapshot(TH32CS_SNAPTHREAD, 0);
    if (snapshot == INVALID_HANDLE_VALUE) return 0;
    int count = 0;
    THREADENTRY32 entry{};
    entry.dwSize = sizeof entry;
    for (BOOL more = ::Thread32First(snapshot, &entry); more; more = ::Thread32Next(snapshot, &entry)) {
        if (entry.th32OwnerProcessID == pid) ++count;
    }
    ::CloseHandle(snapshot);
    return count;
}

struct Start {
    double ready = 0, idle = 0, privateBytes = 0;
    int threads = 0;      // a second after ready, with the memory
    int idleThreads = 0;  // once the system's own workers had time to end (the tray start only)
    double opened = 0;  // from the request to the main window painted and answering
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

// The main window of the process `pid`, visible or not.
HWND WindowOf(DWORD pid, const wchar_t* windowClass, bool visible) {
    for (HWND window = nullptr; (window = ::FindWindowExW(nullptr, window, windowClass, nullptr)) != nullptr;) {
        DWORD owner = 0;
        ::GetWindowThreadProcessId(window, &owner);
        if (owner == pid && (!visible || ::IsWindowVisible(window))) return window;
    }
    return nullptr;
}

// Whether the notification area holds the icon 1 of `window`: a change of
// nothing to it succeeds only then.
bool IconShown(HWND window) {
    NOTIFYICONDATAW data{};
    data.cbSize = sizeof data;
    data.hWnd = window;
    data.uID = 1;
    return ::Shell_NotifyIconW(NIM_MODIFY, &data);
}

// A browser's content window in this process, on a thread of its own: it
// notes when a program first asks it for its document, and hands out none.
class ContentWindow {
public:
    ContentWindow() : thread_([this] { Serve(); }) {
        while (!window_.load()) ::Sleep(1);
    }
    ~ContentWindow() {
        ::PostMessageW(window_.load(), WM_CLOSE, 0, 0);
        thread_.join();
    }
    void Reset() { asked_ = 0; }
    // When it was first asked, or nothing yet.
    std::optional<Clock::time_point> Asked() const {
        const auto at = asked_.load();
        if (at == 0) return std::nullopt;
        return Clock::time_point(Clock::duration(at));
    }

private:
    static LRESULT CALLBACK Proc(HWND window, UINT msg, WPARAM wp, LPARAM lp) {
        static const UINT documentMessage = ::RegisterWindowMessageW(L"WM_HTML_GETOBJECT");
        auto* self = reinterpret_cast<ContentWindow*>(::GetWindowLongPtrW(window, GWLP_USERDATA));
        if (msg == documentMessage && self) {
            long long none = 0;
            self->asked_.compare_exchange_strong(none, Clock::now().time_since_epoch().count());
            return 0;
        }
        if (msg == WM_DESTROY) ::PostQuitMessage(0);
        return ::DefWindowProcW(window, msg, wp, lp);
    }
    void Serve() {
        WNDCLASSW type{};
        type.lpfnWndProc = &Proc;
        type.hInstance = ::GetModuleHandleW(nullptr);
        type.lpszClassName = L"Internet Explorer_Server";
        ::RegisterClassW(&type);
        const HWND window =
            ::CreateWindowExW(0, type.lpszClassName, L"", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr, type.hInstance,
                              nullptr);
        ::SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
        window_ = window;
        MSG msg;
        while (::GetMessageW(&msg, nullptr, 0, 0) > 0) ::DispatchMessageW(&msg);
    }

    std::atomic<long long> asked_{0};
    std::atomic<HWND> window_{nullptr};
    std::thread thread_;
};

void WriteWindowState(const wchar_t* state) {
    zemla::win::UniqueHkey key;
    if (::RegCreateKeyExW(HKEY_CURRENT_USER, L"Software\\Zemla Pop-Ups\\Settings", 0, nullptr, 0, KEY_SET_VALUE,
                          nullptr, key.put(), nullptr) != ERROR_SUCCESS) {
        return;
    }
    ::RegSetValueExW(key.get(), L"WindowStateMin", 0, REG_SZ, reinterpret_cast<const BYTE*>(state),
                     static_cast<DWORD>((std::wcslen(state) + 1) * sizeof(wchar_t)));
}

Start Run(const Program& program, ContentWindow& content) {
    Start result;
    if (program.windowState) WriteWindowState(program.windowState);
    content.Reset();
    std::wstring command = L"\"" + program.path + L"\"";
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    if (program.startHidden) {
        startup.dwFlags = STARTF_USESHOWWINDOW;
        startup.wShowWindow = SW_HIDE;
    }
    PROCESS_INFORMATION child{};
    const auto t0 = Clock::now();
    if (!::CreateProcessW(program.path.c_str(), command.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                          &startup, &child)) {
        std::printf("cannot start %s (%lu)\n", program.name, ::GetLastError());
        return result;
    }
    HWND window = nullptr;
    const auto deadline = t0 + std::chrono::seconds(20);
    if (program.ready == Ready::Window) {
        while (!(window = WindowOf(child.dwProcessId, program.windowClass, true)) && Clock::now() < deadline) {
            if (::WaitForSingleObject(child.hProcess, 1) == WAIT_OBJECT_0) break;
        }
        DWORD_PTR answer = 0;
        if (window && ::SendMessageTimeoutW(window, WM_NULL, 0, 0, SMTO_NORMAL, 20000, &answer)) {
            result.ready = Ms(t0, Clock::now());
            ::WaitForInputIdle(child.hProcess, 20000);
            result.idle = Ms(t0, Clock::now());
            result.ok = true;
        }
    } else {
        // The icon, and for the program the watch's first look at a browser.
        std::optional<Clock::time_point> icon;
        const bool watches = program.windowState != nullptr || program.watches;
        while (Clock::now() < deadline) {
            if (!window) window = WindowOf(child.dwProcessId, program.windowClass, false);
            if (window && !icon && IconShown(window)) icon = Clock::now();
            const auto asked = content.Asked();
            if (icon && (!watches || asked)) {
                result.ready = Ms(t0, watches ? std::max(*icon, *asked) : *icon);
                result.ok = true;
                break;
            }
            if (::WaitForSingleObject(child.hProcess, 1) == WAIT_OBJECT_0) break;
        }
        if (window && ::IsWindowVisible(window)) std::printf("%s: the window showed\n", program.name);
    }
    if (result.ok) {
        ::Sleep(1000);
        PROCESS_MEMORY_COUNTERS_EX memory{};
        memory.cb = sizeof memory;
        if (::GetProcessMemoryInfo(child.hProcess, reinterpret_cast<PROCESS_MEMORY_COUNTERS*>(&memory),
                                   sizeof memory)) {
            result.privateBytes = static_cast<double>(memory.PrivateUsage);
        }
        if (result.privateBytes == 0) result.privateBytes = UnixPrivateBytes(program.path);
        result.threads = Threads(child.dwProcessId);
        if (program.countIdleThreads) {
            // Idle: the threads that outgoing calls made the system start
            // (Wine's thread pool keeps an idle worker for 5 s) are gone.
            ::Sleep(kIdleAfterMs);
            result.idleThreads = Threads(child.dwProcessId);
        }
        if (program.openMessage) {
            const auto o0 = Clock::now();
            ::PostMessageW(window, program.openMessage, 0, 0);
            while (!::IsWindowVisible(window) && Clock::now() < o0 + std::chrono::seconds(20)) {
                if (::WaitForSingleObject(child.hProcess, 1) == WAIT_OBJECT_0) break;
            }
            DWORD_PTR answer = 0;
            if (::IsWindowVisible(window) &&
                ::SendMessageTimeoutW(window, WM_NULL, 0, 0, SMTO_NORMAL, 20000, &answer)) {
                result.opened = Ms(o0, Clock::now());
            }
        }
    } else {
        std::printf("%s: not ready within the time\n", program.name);
    }
    if (window) ::PostMessageW(window, program.closeMessage, 0, 0);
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
    const std::wstring program = argc > 2 ? zemla::win::Widen(argv[2]) : Beside(L"..\\zemla.exe");
    const UINT exit = ::RegisterWindowMessageW(L"Zemla Pop-Ups: exit");
    const UINT open = ::RegisterWindowMessageW(L"Zemla Pop-Ups: show the main window");
    // Each start beside its floors: 0 with 1 and with 4, 2 with 3 and with 5.
    constexpr int kPrograms = 6;
    const Program programs[kPrograms] = {
        {"Zemla Pop-Ups into the tray", program, L"ZemlaMain", exit, Ready::Tray, L"True", false, open, false,
         true},
        {"minimal tray program", Beside(L"minimal_tray.exe"), L"ZemlaBenchMinimalTray", WM_CLOSE, Ready::Tray,
         nullptr, true},
        {"Zemla Pop-Ups shown", program, L"ZemlaMain", exit, Ready::Window, L"False"},
        {"the same as a dialog", Beside(L"minimal_dialog.exe"), L"#32770", WM_CLOSE, Ready::Window},
        {"minimal tray that watches", Beside(L"minimal_watch_tray.exe"), L"ZemlaBenchMinimalTray", WM_CLOSE,
         Ready::Tray, nullptr, true, 0, true},
        {"the dialog that watches", Beside(L"minimal_watch_dialog.exe"), L"#32770", WM_CLOSE, Ready::Window},
    };
    struct Pair {
        int start, floor;
        const char* title;
    };
    constexpr Pair kPairs[] = {{0, 1, "start into the tray (medians)"},
                               {0, 4, "the same beside the least watch"},
                               {2, 3, "shown start (medians)"},
                               {2, 5, "the same beside the least watch"}};
    constexpr int kPairCount = sizeof kPairs / sizeof kPairs[0];
    ContentWindow content;
    CleanProgramRegistry();
    for (const Program& p : programs) Run(p, content);  // warm-up: first start in the prefix, files in the cache

    std::vector<double> ready[kPrograms], idle[kPrograms], memory[kPrograms], opened;
    std::vector<double> threads[kPrograms], idleThreads;
    std::vector<double> pairedTime[kPairCount], pairedMemory[kPairCount];
    for (int r = 0; r < rounds; ++r) {
        // Each program goes first in turn.
        Start round[kPrograms];
        for (int k = 0; k < kPrograms; ++k) {
            const int which = (r + k) % kPrograms;
            const Start s = round[which] = Run(programs[which], content);
            if (!s.ok) continue;
            ready[which].push_back(s.ready);
            idle[which].push_back(s.idle);
            memory[which].push_back(s.privateBytes);
            threads[which].push_back(s.threads);
            if (programs[which].countIdleThreads) idleThreads.push_back(s.idleThreads);
            if (s.opened > 0) opened.push_back(s.opened);
        }
        for (int pair = 0; pair < kPairCount; ++pair) {
            const Start& start = round[kPairs[pair].start];
            const Start& floor = round[kPairs[pair].floor];
            if (!start.ok || !floor.ok) continue;
            pairedTime[pair].push_back(start.ready / floor.ready);
            pairedMemory[pair].push_back(start.privateBytes / std::max(floor.privateBytes, 1.0));
        }
    }
    const auto ratio = [](double a, double b) { return a / std::max(b, 1e-9); };
    for (int pair = 0; pair < kPairCount; ++pair) {
        const int a = kPairs[pair].start, b = kPairs[pair].floor;
        const bool shown = programs[a].ready == Ready::Window;
        std::printf("\n%-30s %5s %10s %10s %10s\n", kPairs[pair].title, "runs", shown ? "window" : "ready",
                    shown ? "idle" : "", "private");
        for (const int i : {a, b}) {
            std::printf("%-30s %5zu %8.1fms ", programs[i].name, ready[i].size(), Median(ready[i]));
            if (shown) {
                std::printf("%8.1fms ", Median(idle[i]));
            } else {
                std::printf("%10s ", "");
            }
            std::printf("%8.1fMB\n", Median(memory[i]) / 1048576.0);
        }
        std::printf("%-37s %9.2fx %10s %9.2fx\n", "ratio of the medians", ratio(Median(ready[a]), Median(ready[b])),
                    "", ratio(Median(memory[a]), Median(memory[b])));
        std::printf("%-37s %9.2fx %10s %9.2fx\n", "paired, round by round (median)", Median(pairedTime[pair]), "",
                    Median(pairedMemory[pair]));
    }
    std::printf("\n%-37s %8.1fms (%zu runs; goal under 200 ms)\n", "first opening after the tray start", Median(opened),
                opened.size());
    std::printf("\nthreads a second after ready (median):");
    for (int i = 0; i < kPrograms; ++i) std::printf(" %s %.0f;", programs[i].name, Median(threads[i]));
    std::printf("\nthreads of the tray start, idle %lu s after ready (median of %zu): %.0f\n", kIdleAfterMs / 1000,
                idleThreads.size(), Median(idleThreads));
    return 0;
}

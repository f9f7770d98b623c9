// The two site lists and the cookie cleaner at 1,000 to 100,000 entries,
// under Wine, each beside a floor measured in the same run: the fewest
// registry or file calls that read (or delete) the same data.
//
// For the lists: from the open command to the first screenful, to the whole
// list and (the log) to the total's arrival; the memory
// with the list open (bytes the heaps hand out, beyond the rows' text).
// For the cleaner: deleting every file, beside a bare
// DeleteFileW loop over the same names.
#include <windows.h>
#include <commctrl.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <type_traits>
#include <vector>

#include "fakes.h"
#include "lists/win32/site_list_dialogs.h"
#include "platform/jobs.h"
#include "platform/win32/ui_queue.h"
#include "platform/win32/unique_handle.h"
#include "platform/win32/wide.h"
#include "platform/win32/win_clock.h"
#include "privacy/win32/cleaner_dialogs.h"
#include "privacy/win32/win_cookie_files.h"
#include "store/win32/win_registry.h"

#include "timing.h"

using namespace zemla;
using Clock = std::chrono::steady_clock;

namespace {

using zemla::bench::Median;

double Ms(Clock::time_point from, Clock::time_point to) {
    return std::chrono::duration<double, std::milli>(to - from).count();
}

// Handles messages until `done`, noting when it first held. Between
// messages it sleeps as the program's own loop does in GetMessage: what
// `done` looks at changes only in a message (a batch handed over, the pass's
// end), and a thread that woke every millisecond to look would compete with
// the pass for the processor and, under Wine, for the wineserver.
Clock::time_point PumpUntil(const std::function<bool()>& done) {
    for (;;) {
        MSG msg;
        while (::PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
            ::TranslateMessage(&msg);
            ::DispatchMessageW(&msg);
            if (done()) return Clock::now();
        }
        if (done()) return Clock::now();
        ::MsgWaitForMultipleObjects(0, nullptr, FALSE, 1000, QS_ALLINPUT);
    }
}

// The bytes the process's heaps hand out now: private memory that the
// heaps keep committed but free does not count.
double HeapBytesInUse() {
    std::vector<HANDLE> heaps(64);
    const DWORD count = ::GetProcessHeaps(static_cast<DWORD>(heaps.size()), heaps.data());
    double used = 0;
    for (DWORD i = 0; i < count && i < heaps.size(); ++i) {
        if (!::HeapLock(heaps[i])) continue;
        PROCESS_HEAP_ENTRY entry{};
        while (::HeapWalk(heaps[i], &entry)) {
            if (entry.wFlags & PROCESS_HEAP_ENTRY_BUSY) used += entry.cbData + entry.cbOverhead;
        }
        ::HeapUnlock(heaps[i]);
    }
    return used;
}

std::wstring Url(int i) { return L"http://site" + std::to_wstring(i) + L".example/page"; }

void WriteEntries(int n) {
    ::RegDeleteTreeW(HKEY_CURRENT_USER, L"Software\\Fendrel");
    win::UniqueHkey home, log;
    ::RegCreateKeyExW(HKEY_CURRENT_USER, L"Software\\Fendrel", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, home.put(),
                      nullptr);
    ::RegCreateKeyExW(home.get(), L"Log", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, log.put(), nullptr);
    for (int i = 0; i < n; ++i) {
        const std::wstring url = Url(i);
        win::UniqueHkey site;
        ::RegCreateKeyExW(home.get(), url.c_str(), 0, nullptr, 0, KEY_SET_VALUE, nullptr, site.put(), nullptr);
        const DWORD rule = i % 2 ? 1 : 2;
        ::RegSetValueExW(site.get(), L"BlockStatus", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&rule), 4);
        ::RegSetValueExW(log.get(), url.c_str(), 0, REG_SZ, reinterpret_cast<const BYTE*>(L"3"), 4);
    }
}

// One open key, RegEnumKeyExW and RegGetValueW per key.
void RulesFloor() {
    win::UniqueHkey home;
    ::RegOpenKeyExW(HKEY_CURRENT_USER, L"Software\\Fendrel", 0, KEY_READ, home.put());
    std::vector<std::pair<std::wstring, DWORD>> rows;
    wchar_t name[256];
    for (DWORD i = 0;; ++i) {
        DWORD length = 256;
        if (::RegEnumKeyExW(home.get(), i, name, &length, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS) break;
        DWORD rule = 0, size = sizeof rule;
        ::RegGetValueW(home.get(), name, L"BlockStatus", RRF_RT_DWORD, nullptr, &rule, &size);
        rows.emplace_back(name, rule);
    }
}

// One RegEnumValueW pass, names and data together.
void CountsFloor() {
    win::UniqueHkey log;
    ::RegOpenKeyExW(HKEY_CURRENT_USER, L"Software\\Fendrel\\Log", 0, KEY_READ, log.put());
    std::vector<std::pair<std::wstring, std::wstring>> rows;
    std::vector<wchar_t> name(16384);
    wchar_t data[1024];
    for (DWORD i = 0;; ++i) {
        DWORD length = 16384, size = sizeof data;
        if (::RegEnumValueW(log.get(), i, name.data(), &length, nullptr, nullptr, reinterpret_cast<BYTE*>(data),
                            &size) != ERROR_SUCCESS) {
            break;
        }
        rows.emplace_back(std::wstring(name.data(), length), std::wstring(data, size / 2));
    }
}

struct ListTimes {
    double screenful = 0, whole = 0, total = 0;
    double bytesPerRow = 0;
};

// Alert Preferences with no policies set, as on a machine nobody manages.
template <class Dialog>
std::unique_ptr<Dialog> MakeList(const SiteStore& store, IMessageBox& messages, ListThreads threads) {
    if constexpr (std::is_same_v<Dialog, win::AlertsDialog>) {
        static const Policies none;
        return std::make_unique<Dialog>(store, none, messages, nullptr, threads);
    } else {
        return std::make_unique<Dialog>(store, messages, threads);
    }
}

template <class Dialog>
ListTimes OpenList(const SiteStore& store, IMessageBox& messages, ListThreads threads, std::size_t n,
                   bool measureMemory, std::size_t textBytes) {
    const double before = measureMemory ? HeapBytesInUse() : 0;
    const auto start = Clock::now();
    const auto made = MakeList<Dialog>(store, messages, threads);
    Dialog& dialog = *made;
    dialog.Create(nullptr);
    const std::size_t screenful = std::min<std::size_t>(n, 32);
    ListTimes t;
    t.screenful = Ms(start, PumpUntil([&] { return dialog.Presenter().Rows().size() >= screenful; }));
    t.whole = Ms(start, PumpUntil([&] { return !dialog.Presenter().Loading(); }));
    t.total = t.whole;  // the total is shown as the pass ends
    if (measureMemory) {
        const double grown = HeapBytesInUse() - before;
        t.bytesPerRow = (grown - static_cast<double>(textBytes)) / static_cast<double>(n);
    }
    ::DestroyWindow(dialog.hwnd());
    return t;
}

// The cleaner's files, in a folder of the benchmark's own.
class BenchCookies final : public ICookieFiles {
public:
    explicit BenchCookies(std::string folder) : folder_(std::move(folder)) {}
    std::optional<std::string> KnownFolder() override { return folder_; }
    FolderFacts Resolve(const std::string& path) override { return real_.Resolve(path); }
    std::vector<std::string> ListFiles(const std::string& folder) override { return real_.ListFiles(folder); }
    DeleteOutcome Delete(const std::string& folder, const std::string& name) override {
        return real_.Delete(folder, name);
    }
    void MakeNormal(const std::string& folder, const std::string& name) override { real_.MakeNormal(folder, name); }
    void Release() override { real_.Release(); }

private:
    std::string folder_;
    win::WinCookieFiles real_;
};

std::wstring CookieFolder() {
    wchar_t temp[MAX_PATH];
    ::GetTempPathW(MAX_PATH, temp);
    return std::wstring(temp) + L"zemla-bench-cookies";
}

void MakeCookies(int n) {
    const std::wstring folder = CookieFolder();
    ::CreateDirectoryW(folder.c_str(), nullptr);
    for (int i = 0; i < n; ++i) {
        const std::wstring path = folder + L"\\user@site" + std::to_wstring(i) + L".example[1].txt";
        const HANDLE file = ::CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                                          FILE_ATTRIBUTE_NORMAL, nullptr);
        ::CloseHandle(file);
    }
}

}  // namespace

// Private bytes per row with the list open, beyond the rows' text, measured
// in a fresh process of its own: in this one the heap keeps what earlier
// rounds freed.
int MeasureMemoryInChild(const char* list, int n) {
    wchar_t self[MAX_PATH];
    ::GetModuleFileNameW(nullptr, self, MAX_PATH);
    std::wstring command = L"\"" + std::wstring(self) + L"\" memory " + win::Widen(list) + L" " + std::to_wstring(n);
    STARTUPINFOW startup{sizeof startup};
    PROCESS_INFORMATION child{};
    if (!::CreateProcessW(nullptr, command.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &child)) {
        return -1;
    }
    ::WaitForSingleObject(child.hProcess, INFINITE);
    DWORD code = 0;
    ::GetExitCodeProcess(child.hProcess, &code);
    ::CloseHandle(child.hThread);
    ::CloseHandle(child.hProcess);
    return static_cast<int>(code);
}

int main(int argc, char** argv) {
    std::setvbuf(stdout, nullptr, _IONBF, 0);  // each line as it is measured
    INITCOMMONCONTROLSEX icc{sizeof icc, ICC_LISTVIEW_CLASSES};
    ::InitCommonControlsEx(&icc);
    win::WinRegistry registry;
    win::WinClock clock;
    RegistryAccess access{registry, clock};
    test::ScriptedMessages messages;
    win::UiQueue ui;
    ThreadJobRunner jobs;

    if (argc == 4 && std::string(argv[1]) == "memory") {
        const std::size_t n = std::strtoul(argv[3], nullptr, 10);
        std::size_t textBytes = 0;
        for (std::size_t i = 0; i < n; ++i) textBytes += Url(static_cast<int>(i)).size() + 1;
        const SiteStore store{access, Root::CurrentUser};
        const ListTimes t = std::string(argv[2]) == "alerts"
                                ? OpenList<win::AlertsDialog>(store, messages, {jobs, ui}, n, true, textBytes)
                                : OpenList<win::LogListDialog>(store, messages, {jobs, ui}, n, true, textBytes);
        return static_cast<int>(t.bytesPerRow);
    }

    // The ratio of the medians, and the median of each round's ratio to the
    // floor measured beside it (just before or just after it, in turn): on a
    // shared machine whose load drifts over minutes, the second keeps each
    // pass beside its own floor.
    std::printf("%-26s %8s %10s %10s %10s %10s %10s %10s\n", "list", "n", "screenful", "whole+total", "floor",
                "ratio", "paired", "bytes/row");
    // Sizes from the command line ("bench_lists_win 10000 100000"), else
    // all three; "bench_lists_win cookies" runs the cookie cleaner alone.
    const bool cookiesAlone = argc == 2 && std::string(argv[1]) == "cookies";
    std::vector<int> sizes;
    for (int i = 1; i < argc && !cookiesAlone; ++i) sizes.push_back(std::atoi(argv[i]));
    if (sizes.empty() && !cookiesAlone) sizes = {1000, 10000, 100000};
    for (const int n : sizes) {
        WriteEntries(n);
        const SiteStore store{access, Root::CurrentUser};
        const int rounds = n >= 100000 ? 3 : 7;
        std::size_t textBytes = 0;
        for (int i = 0; i < n; ++i) textBytes += (Url(i).size() + 1) * sizeof(char);

        auto run = [&](const char* name, auto open, void (*floor)(), const char* memoryOf) {
            std::vector<double> screenful, whole, floors, paired;
            double bytes = 0;
            for (int r = 0; r < rounds; ++r) {
                // The floor goes first in every other round: what ran just
                // before a pass changes what the same pass costs under Wine
                // (right after a list window has closed, the floor's own
                // pass measured up to three times faster than after another
                // pass), and the order must not favour either side.
                const auto timeFloor = [&] {
                    const auto f0 = Clock::now();
                    floor();
                    floors.push_back(Ms(f0, Clock::now()));
                };
                if (r % 2 == 0) timeFloor();
                const ListTimes t = open(false);
                if (r % 2 == 1) timeFloor();
                screenful.push_back(t.screenful);
                whole.push_back(t.whole);
                paired.push_back(t.whole / floors.back());
            }
            if (memoryOf) bytes = MeasureMemoryInChild(memoryOf, n);
            const double w = Median(whole), fl = Median(floors);
            std::printf("%-26s %8d %8.1fms %8.1fms %8.1fms %9.2fx %9.2fx %10.0f\n", name, n, Median(screenful), w,
                        fl, w / fl, Median(paired), bytes);
        };
        run("Alert Preferences", [&](bool memory) {
            return OpenList<win::AlertsDialog>(store, messages, {jobs, ui}, static_cast<std::size_t>(n), memory,
                                               textBytes);
        }, &RulesFloor, "alerts");
        run("  rules, store passes alone", [&](bool) {
            // What the list's pass reads, without the window: the pages,
            // then the sites and the programs.
            ListTimes t;
            const auto s0 = Clock::now();
            std::size_t rows = 0;
            const auto count = [&](std::vector<RulePage>& batch) {
                rows += batch.size();
                return true;
            };
            store.PassRules({nullptr, count});
            store.PassSiteRules({nullptr, count});
            store.PassProgramRules({nullptr, count});
            t.whole = Ms(s0, Clock::now());
            return t;
        }, &RulesFloor, nullptr);
        run("  log, store pass alone", [&](bool) {
            ListTimes t;
            const auto s0 = Clock::now();
            std::size_t rows = 0;
            store.PassCounts({nullptr, [&](std::vector<LoggedPage>& batch) {
                                  rows += batch.size();
                                  return true;
                              }});
            t.whole = Ms(s0, Clock::now());
            return t;
        }, &CountsFloor, nullptr);
        run("Popup Logging List", [&](bool memory) {
            // Each row keeps its count's text too ("3").
            return OpenList<win::LogListDialog>(store, messages, {jobs, ui}, static_cast<std::size_t>(n), memory,
                                                textBytes);
        }, &CountsFloor, "log");
    }
    ::RegDeleteTreeW(HKEY_CURRENT_USER, L"Software\\Fendrel");

    if (argc > 1 && !cookiesAlone) return 0;  // the lists alone

    std::printf("\n%-26s %8s %10s %10s %10s %10s\n", "cookie cleaner", "files", "delete all", "floor", "ratio",
                "paired");
    const std::wstring folder = CookieFolder();
    for (const int n : {1000, 10000}) {
        std::vector<double> program, floors, paired;
        for (int r = 0; r < (n > 1000 ? 3 : 7); ++r) {
            // The floor goes first in every other round, as for the lists.
            const auto timeFloor = [&] {
                MakeCookies(n);
                const auto f0 = Clock::now();
                for (int i = 0; i < n; ++i) {
                    ::DeleteFileW((folder + L"\\user@site" + std::to_wstring(i) + L".example[1].txt").c_str());
                }
                floors.push_back(Ms(f0, Clock::now()));
            };
            if (r % 2 == 0) timeFloor();
            MakeCookies(n);
            {
                BenchCookies files{win::Narrow(folder)};
                test::ScriptedMessages yes;
                yes.answers = {true};
                win::CookiesDialog dialog{files, access, yes, jobs, ui};
                dialog.Create(nullptr);
                ::SendDlgItemMessageW(dialog.hwnd(), win::CleanerId::SelectAll, BM_CLICK, 0, 0);
                const auto start = Clock::now();
                ::SendDlgItemMessageW(dialog.hwnd(), win::CleanerId::Delete, BM_CLICK, 0, 0);
                program.push_back(Ms(start, PumpUntil([&] { return !dialog.Presenter().Deleting(); })));
                ::DestroyWindow(dialog.hwnd());
            }
            if (r % 2 == 1) timeFloor();
            paired.push_back(program.back() / floors.back());
        }
        const double p = Median(program), f = Median(floors);
        std::printf("%-26s %8d %8.1fms %8.1fms %9.2fx %9.2fx\n", "Delete Cookies", n, p, f, p / f, Median(paired));
    }
    ::RemoveDirectoryW(folder.c_str());
    return 0;
}

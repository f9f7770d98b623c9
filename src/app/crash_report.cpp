#include "app/crash_report.h"

#include <windows.h>
#include <dbghelp.h>
#include <shlobj.h>

#include <algorithm>
#include <atomic>
#include <cwchar>
#include <vector>

#include "platform/win32/system_library.h"
#include "platform/win32/unique_handle.h"
#include "platform/win32/wide.h"

namespace zemla::win {
namespace {

constexpr wchar_t kProgramKey[] = L"Software\\Zemla Pop-Ups";
// The name of the newest report the user was told of.
constexpr wchar_t kToldValue[] = L"CrashReportTold";

// The paths are ready before a crash: the filter asks nothing of the
// system that may be what failed.
wchar_t g_home[MAX_PATH];
wchar_t g_folder[MAX_PATH];
LPTOP_LEVEL_EXCEPTION_FILTER g_previous = nullptr;
// The report's writer, loaded once the program is up rather than during its
// start, so that the filter need not load a library in a process that failed
// (it does only for a crash before then).
using WriteDump = decltype(::MiniDumpWriteDump);
std::atomic<WriteDump*> g_writeDump{nullptr};

void CloseFile(HANDLE h) { ::CloseHandle(h); }
using UniqueFile = UniqueHandle<HANDLE, &CloseFile>;

bool IsReportName(const wchar_t* name) {
    const std::size_t n = std::wcslen(name);
    return n > 10 && std::wcsncmp(name, L"zemla-", 6) == 0 && std::wcscmp(name + n - 4, L".dmp") == 0;
}

// Report names sort by time: zemla-YYYYMMDD-HHMMSS-mmm-PID.dmp.
std::vector<std::wstring> ReportNames(const std::wstring& folder) {
    std::vector<std::wstring> names;
    WIN32_FIND_DATAW found{};
    const HANDLE search = ::FindFirstFileW((folder + L"\\zemla-*.dmp").c_str(), &found);
    if (search == INVALID_HANDLE_VALUE) return names;
    do {
        if (!(found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) && IsReportName(found.cFileName)) {
            names.emplace_back(found.cFileName);
        }
    } while (::FindNextFileW(search, &found));
    ::FindClose(search);
    std::sort(names.begin(), names.end());
    return names;
}

void KeepNewest(const std::wstring& folder, std::size_t keep) {
    const std::vector<std::wstring> names = ReportNames(folder);
    for (std::size_t i = 0; i + keep < names.size(); ++i) ::DeleteFileW((folder + L"\\" + names[i]).c_str());
}

// Reports whose writing was cut short.
void RemoveParts(const std::wstring& folder) {
    WIN32_FIND_DATAW found{};
    const HANDLE search = ::FindFirstFileW((folder + L"\\zemla-*.dmp.part").c_str(), &found);
    if (search == INVALID_HANDLE_VALUE) return;
    do ::DeleteFileW((folder + L"\\" + found.cFileName).c_str());
    while (::FindNextFileW(search, &found));
    ::FindClose(search);
}

LONG WINAPI WriteReport(EXCEPTION_POINTERS* exception) {
    if (g_folder[0]) {
        ::CreateDirectoryW(g_home, nullptr);
        ::CreateDirectoryW(g_folder, nullptr);
        SYSTEMTIME t{};
        ::GetSystemTime(&t);
        wchar_t path[MAX_PATH + 64];
        std::swprintf(path, std::size(path), L"%ls\\zemla-%04u%02u%02u-%02u%02u%02u-%03u-%lu.dmp", g_folder,
                      t.wYear, t.wMonth, t.wDay, t.wHour, t.wMinute, t.wSecond, t.wMilliseconds,
                      ::GetCurrentProcessId());
        // Written under a name of its own first: a report cut short (the
        // process ended while writing) is never taken for one.
        wchar_t part[MAX_PATH + 80];
        std::swprintf(part, std::size(part), L"%ls.part", path);
        const HANDLE made =
            ::CreateFileW(part, GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
        bool written = false;
        {
            const UniqueFile file(made == INVALID_HANDLE_VALUE ? nullptr : made);
            // A crash before the program was up loads the writer now.
            WriteDump* writeDump = g_writeDump.load();
            if (!writeDump) writeDump = SystemFunction<WriteDump>(L"dbghelp.dll", "MiniDumpWriteDump");
            if (file && writeDump) {
                MINIDUMP_EXCEPTION_INFORMATION info{::GetCurrentThreadId(), exception, FALSE};
                written = writeDump(
                    ::GetCurrentProcess(), ::GetCurrentProcessId(), file.get(),
                    MiniDumpNormal, &info,
                    nullptr, nullptr);
            }
        }
        if (written) {
            ::MoveFileW(part, path);
        } else {
            ::DeleteFileW(part);
        }
        KeepNewest(g_folder, kCrashReportsKept);
    }
    // Windows' own error reporting goes on from here: it ends the process
    // and starts it again as registered.
    return g_previous ? g_previous(exception) : EXCEPTION_CONTINUE_SEARCH;
}

}  // namespace

std::wstring CrashFolder() {
    PWSTR local = nullptr;
    std::wstring folder;
    if (SUCCEEDED(::SHGetKnownFolderPath(FOLDERID_LocalAppData, KF_FLAG_DEFAULT, nullptr, &local)) && local) {
        folder = std::wstring(local) + L"\\Zemla Pop-Ups\\Crashes";
    }
    ::CoTaskMemFree(local);
    return folder;
}

namespace {

// Once the message loop runs and nothing else waits: the writer loaded and
// the folder tidied, out of the way of the start-up.
void CALLBACK MakeReady(HWND, UINT, UINT_PTR timer, DWORD) {
    ::KillTimer(nullptr, timer);
    g_writeDump = SystemFunction<WriteDump>(L"dbghelp.dll", "MiniDumpWriteDump");
    if (g_folder[0]) {
        KeepNewest(g_folder, kCrashReportsKept);
        RemoveParts(g_folder);
    }
}

}  // namespace

void InstallCrashReport() {
    const std::wstring folder = CrashFolder();
    if (!folder.empty() && folder.size() < MAX_PATH) {
        const std::wstring home = folder.substr(0, folder.find_last_of(L'\\'));
        std::wcsncpy(g_home, home.c_str(), MAX_PATH - 1);
        std::wcsncpy(g_folder, folder.c_str(), MAX_PATH - 1);
    }
    g_previous = ::SetUnhandledExceptionFilter(&WriteReport);
    // A timer's message comes only when the queue is empty otherwise.
    ::SetTimer(nullptr, 0, 0, &MakeReady);
    // No restart for a crash in the first minute (Windows' own rule), so a
    // program that crashes at every start is not started over and over.
    ::RegisterApplicationRestart(nullptr, 0);
}

std::optional<std::wstring> TakeUntoldCrashReport() {
    const std::wstring folder = CrashFolder();
    if (folder.empty()) return std::nullopt;
    const std::vector<std::wstring> names = ReportNames(folder);
    if (names.empty()) return std::nullopt;
    wchar_t told[MAX_PATH] = {};
    DWORD size = sizeof told;
    if (::RegGetValueW(HKEY_CURRENT_USER, kProgramKey, kToldValue, RRF_RT_REG_SZ, nullptr, told, &size) ==
            ERROR_SUCCESS &&
        names.back() <= std::wstring(told)) {
        return std::nullopt;
    }
    const std::wstring& newest = names.back();
    ::RegSetKeyValueW(HKEY_CURRENT_USER, kProgramKey, kToldValue, REG_SZ, newest.c_str(),
                      static_cast<DWORD>((newest.size() + 1) * sizeof(wchar_t)));
    return folder + L"\\" + newest;
}

std::string CrashNoticeText(const std::wstring& folder) {
    return "It was started again and blocks pop-ups as before. A report for its developers is in " +
           Narrow(folder) + ".";
}

}  // namespace zemla::win

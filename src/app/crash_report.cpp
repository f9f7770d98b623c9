#include "app/crash_report.h"

#include <windows.h>
#include <dbghelp.h>
#include <shlobj.h>

#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cwchar>
#include <exception>
#include <vector>

#include "platform/win32/system_library.h"
#include "platform/win32/unique_handle.h"
#include "platform/win32/wide.h"
#include "privacy/win32/win_cookie_files.h"

namespace zemla::win {
namespace {

constexpr wchar_t kProgramKey[] = L"Software\\Zemla Pop-Ups";
// The name of the newest report the user was told of.
constexpr wchar_t kToldValue[] = L"CrashReportTold";
// Whether the run that wrote it had asked to be started again (1) or not.
constexpr wchar_t kRestartValue[] = L"CrashRestart";

// How the C and C++ runtimes' deaths show in a report.
constexpr DWORD kTerminated = 0xE0000001;  // std::terminate
constexpr DWORD kAborted = 0xE0000002;     // abort
constexpr DWORD kPureCall = 0xE0000003;    // a pure virtual call
constexpr DWORD kInvalidParameter = 0xC0000417;  // STATUS_INVALID_CRUNTIME_PARAMETER

// How long the crashed thread waits for the writer to start. A new thread
// runs nothing of its own before the loader has told every library of it,
// under the loader's lock: while the crashed thread holds that lock (a crash
// inside a library's start-up), the writer never starts.
constexpr DWORD kStartLimitMs = 5000;
// How long the crashed thread waits for its report.
constexpr DWORD kWriteLimitMs = 120000;
// The writer's stack is reserved, not committed: walking the threads for
// the report takes a fraction of it.
constexpr SIZE_T kWriterStack = 256 * 1024;
// What a stack overflow must still leave the thread that made it: enough to
// start the writer. The writer's start under Wine takes about 1 KB.
constexpr ULONG kOverflowReserve = 32 * 1024;

using WriteDump = decltype(::MiniDumpWriteDump);

// Everything the report needs is made before a crash: the library and its
// function, the paths, the events. The crashed thread only starts a thread
// of its own to write the report, with a stack of its own, so that nothing
// is loaded, nothing taken from the heap by the program, and next to nothing
// asked of the crashed thread's stack (a stack overflow leaves it little).
// The writer exists from the crash on only: a thread that waits for the
// whole life of the process costs its memory all that time.
struct Ready {
    wchar_t home[MAX_PATH] = {};
    wchar_t folder[MAX_PATH] = {};
    wchar_t path[MAX_PATH + 64] = {};
    wchar_t part[MAX_PATH + 80] = {};
    HANDLE started = nullptr;  // set by the writer as it starts
    HANDLE written = nullptr;  // set by the writer when it is done
    WriteDump* writeDump = nullptr;
    // The crash: the first thread in writes the report, any other waits
    // for the process to end.
    std::atomic<bool> entered{false};
    std::atomic<DWORD> crashedThread{0};
    std::atomic<DWORD> writer{0};  // the writer's thread id, once it runs
    EXCEPTION_POINTERS* exception = nullptr;
    LPTOP_LEVEL_EXCEPTION_FILTER previous = nullptr;
};
// All zero at the start: kept out of the executable's file (in .bss).
Ready g;
// The last run had asked to be started again after a crash.
bool lastRunRestartable = true;

// Text made in a fixed array, cut short at its end: no formatting
// library, nothing allocated, while the process is crashing.
class Text {
public:
    template <std::size_t N>
    explicit Text(wchar_t (&out)[N]) : at_(out), end_(out + N - 1) {
        *at_ = L'\0';
    }
    Text& Add(const wchar_t* text) {
        while (*text && at_ < end_) *at_++ = *text++;
        *at_ = L'\0';
        return *this;
    }
    // `value` in decimal digits, at least `width` of them.
    Text& Add(unsigned long value, int width) {
        wchar_t digits[12];
        int n = 0;
        do {
            digits[n++] = static_cast<wchar_t>(L'0' + value % 10);
            value /= 10;
        } while (value || n < width);
        while (n && at_ < end_) *at_++ = digits[--n];
        *at_ = L'\0';
        return *this;
    }

private:
    wchar_t* at_;
    wchar_t* end_;
};

void WriteTheReport() {
    if (!g.folder[0] || !g.writeDump) return;
    ::CreateDirectoryW(g.home, nullptr);
    ::CreateDirectoryW(g.folder, nullptr);
    SYSTEMTIME t{};
    ::GetSystemTime(&t);
    // folder\zemla-YYYYMMDD-hhmmss-mmm-pid.dmp
    Text name{g.path};
    name.Add(g.folder);
    name.Add(L"\\zemla-");
    name.Add(t.wYear, 4).Add(t.wMonth, 2).Add(t.wDay, 2).Add(L"-");
    name.Add(t.wHour, 2).Add(t.wMinute, 2).Add(t.wSecond, 2).Add(L"-");
    name.Add(t.wMilliseconds, 3).Add(L"-").Add(::GetCurrentProcessId(), 1).Add(L".dmp");
    // Written under a name of its own first: a report cut short (the
    // process ended while writing) is never taken for one.
    Text{g.part}.Add(g.path).Add(L".part");
    const HANDLE made = ::CreateFileW(g.part, GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
    bool written = false;
    {
        const UniqueKernelHandle file = OwnFileHandle(made);
        if (!file) return;
        MINIDUMP_EXCEPTION_INFORMATION info{g.crashedThread, g.exception, FALSE};
        written = g.writeDump(::GetCurrentProcess(), ::GetCurrentProcessId(), file.get(), MiniDumpNormal, &info,
                              nullptr, nullptr);
    }
    if (written) {
        ::MoveFileW(g.part, g.path);
    } else {
        ::DeleteFileW(g.part);
    }
}

DWORD WINAPI Writer(void*) {
    g.writer = ::GetCurrentThreadId();
    ::SetEvent(g.started);
    WriteTheReport();
    ::SetEvent(g.written);
    return 0;
}

// Hands the crash to a writer of its own and waits for the report. Only the
// first crash is reported: another thread's waits for the process to end.
void HandOver(EXCEPTION_POINTERS* exception) {
    const DWORD self = ::GetCurrentThreadId();
    if (g.entered.exchange(true)) {
        // The same crash again (on its way from the first look at it to the
        // last), or the writer failing itself: nothing more to write.
        if (self != g.crashedThread && self != g.writer) ::Sleep(INFINITE);
        return;
    }
    g.crashedThread = self;
    g.exception = exception;
    const HANDLE made = g.started && g.written
                            ? ::CreateThread(nullptr, kWriterStack, &Writer, nullptr,
                                             STACK_SIZE_PARAM_IS_A_RESERVATION, nullptr)
                            : nullptr;
    if (!made) {
        // No thread to be had: the crashed thread writes the report itself,
        // unless its stack is what ran out.
        if (exception->ExceptionRecord->ExceptionCode != EXCEPTION_STACK_OVERFLOW) WriteTheReport();
        return;
    }
    const UniqueKernelHandle writer(made);
    // A writer that has not started by then is most likely held up by the
    // loader's lock, which this thread may hold itself: the report is given
    // up, and Windows' own error reporting goes on.
    if (::WaitForSingleObject(g.started, kStartLimitMs) != WAIT_OBJECT_0) return;
    ::WaitForSingleObject(g.written, kWriteLimitMs);
}

LONG WINAPI OnCrash(EXCEPTION_POINTERS* exception) {
    HandOver(exception);
    // Windows' own error reporting goes on from here: it ends the process
    // and starts it again as registered.
    return g.previous ? g.previous(exception) : EXCEPTION_CONTINUE_SEARCH;
}

// A stack overflow leaves the crashed thread too little stack for the
// system's own search for a handler: it is reported at the first look, and
// the process ends there.
LONG WINAPI OnStackOverflow(EXCEPTION_POINTERS* exception) {
    if (exception->ExceptionRecord->ExceptionCode != EXCEPTION_STACK_OVERFLOW) return EXCEPTION_CONTINUE_SEARCH;
    HandOver(exception);
    ::RaiseFailFastException(exception->ExceptionRecord, exception->ContextRecord, 0);
    return EXCEPTION_CONTINUE_SEARCH;
}

// A death the runtimes see first, handed to the same report and on to
// Windows as an unhandled exception of its own.
[[noreturn]] void ReportAndEnd(DWORD code) {
    CONTEXT context{};
    ::RtlCaptureContext(&context);
    EXCEPTION_RECORD record{};
    record.ExceptionCode = code;
    record.ExceptionFlags = EXCEPTION_NONCONTINUABLE;
    EXCEPTION_POINTERS pointers{&record, &context};
    ::UnhandledExceptionFilter(&pointers);
    ::TerminateProcess(::GetCurrentProcess(), code);
    for (;;) ::Sleep(INFINITE);
}

void OnTerminate() { ReportAndEnd(kTerminated); }
void OnAbort(int) { ReportAndEnd(kAborted); }
void OnPureCall() { ReportAndEnd(kPureCall); }
void OnInvalidParameter(const wchar_t*, const wchar_t*, const wchar_t*, unsigned, uintptr_t) {
    ReportAndEnd(kInvalidParameter);
}

long long SecondsSince1970() {
    return std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch())
        .count();
}

bool ReadRestart() {
    DWORD value = 1, size = sizeof value;
    ::RegGetValueW(HKEY_CURRENT_USER, kProgramKey, kRestartValue, RRF_RT_REG_DWORD, nullptr, &value, &size);
    return value != 0;
}

void WriteRestart(bool restart) {
    const DWORD value = restart ? 1 : 0;
    ::RegSetKeyValueW(HKEY_CURRENT_USER, kProgramKey, kRestartValue, REG_DWORD, &value, sizeof value);
}

// Once the message loop runs and nothing else waits: the reports beyond
// the last five go, and those cut short.
void CALLBACK Tidy(HWND, UINT, UINT_PTR timer, DWORD) {
    ::KillTimer(nullptr, timer);
    if (!g.folder[0]) return;
    WinCookieFiles files;
    (void)PruneCrashReports(files, Narrow(g.folder), kCrashReportsKept);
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

void InstallCrashReport() {
    const std::wstring folder = CrashFolder();
    WinCookieFiles files;
    // A folder that is a link, or leads elsewhere, gets no report: what it
    // leads to is not the program's.
    if (!folder.empty() && folder.size() < MAX_PATH &&
        CheckCrashFolder(files, Narrow(folder)) != CrashFolderUse::Refused) {
        const std::wstring home = folder.substr(0, folder.find_last_of(L'\\'));
        std::wcsncpy(g.home, home.c_str(), MAX_PATH - 1);
        std::wcsncpy(g.folder, folder.c_str(), MAX_PATH - 1);
    }
    // Loaded now, on this thread: at a crash the loader may be the part
    // that failed, or held by the thread that did.
    if (g.folder[0]) g.writeDump = SystemFunction<WriteDump>(L"dbghelp.dll", "MiniDumpWriteDump");
    g.started = ::CreateEventW(nullptr, TRUE, FALSE, nullptr);
    g.written = ::CreateEventW(nullptr, TRUE, FALSE, nullptr);
    // Room, after a stack overflow on this thread (the window's), to start
    // the writer. (Wine 8 keeps the number but leaves an overflow its own
    // fixed room, about 9 KB.)
    ULONG reserve = kOverflowReserve;
    ::SetThreadStackGuarantee(&reserve);
    g.previous = ::SetUnhandledExceptionFilter(&OnCrash);
    ::AddVectoredExceptionHandler(1, &OnStackOverflow);
    std::set_terminate(&OnTerminate);
    std::signal(SIGABRT, &OnAbort);
    _set_purecall_handler(&OnPureCall);
    _set_invalid_parameter_handler(&OnInvalidParameter);
    // The toolchain's declarations may name copies of their own that the C
    // runtime the program runs on never calls: its own are told as well.
    if (const HMODULE runtime = ::GetModuleHandleW(L"msvcrt.dll")) {
        using SetPureCall = decltype(::_set_purecall_handler);
        using SetInvalidParameter = decltype(::_set_invalid_parameter_handler);
        if (const auto set = reinterpret_cast<SetPureCall*>(
                reinterpret_cast<void (*)()>(::GetProcAddress(runtime, "_set_purecall_handler")))) {
            set(&OnPureCall);
        }
        if (const auto set = reinterpret_cast<SetInvalidParameter*>(
                reinterpret_cast<void (*)()>(::GetProcAddress(runtime, "_set_invalid_parameter_handler")))) {
            set(&OnInvalidParameter);
        }
    }
    // A timer's message comes only when the queue is empty otherwise.
    ::SetTimer(nullptr, 0, 0, &Tidy);
}

void AskForRestart() {
    // A program that keeps crashing is not started over and over: after a
    // few crashes within the hour it waits for the user to start it.
    lastRunRestartable = ReadRestart();
    WinCookieFiles files;
    const std::size_t recent =
        g.folder[0] ? CrashesWithinAnHour(CrashReportNames(files, Narrow(g.folder)), SecondsSince1970()).size() : 0;
    const bool restart = recent < kCrashesBeforeNoRestart;
    WriteRestart(restart);
    // No restart for a crash in the first minute either (Windows' own rule).
    if (restart) {
        ::RegisterApplicationRestart(nullptr, 0);
    } else {
        ::UnregisterApplicationRestart();
    }
}

std::optional<UntoldCrash> TakeUntoldCrashReport() {
    const std::wstring folder = CrashFolder();
    if (folder.empty()) return std::nullopt;
    WinCookieFiles files;
    const std::vector<std::string> names = CrashReportNames(files, Narrow(folder));
    if (names.empty()) return std::nullopt;
    const std::wstring newest = Widen(names.back());
    wchar_t told[MAX_PATH] = {};
    DWORD size = sizeof told;
    if (::RegGetValueW(HKEY_CURRENT_USER, kProgramKey, kToldValue, RRF_RT_REG_SZ, nullptr, told, &size) ==
            ERROR_SUCCESS &&
        newest <= std::wstring(told)) {
        return std::nullopt;
    }
    ::RegSetKeyValueW(HKEY_CURRENT_USER, kProgramKey, kToldValue, REG_SZ, newest.c_str(),
                      static_cast<DWORD>((newest.size() + 1) * sizeof(wchar_t)));
    return UntoldCrash{folder + L"\\" + newest, lastRunRestartable};
}

std::string CrashNoticeText(const std::wstring& folder, bool restarted) {
    const std::string where = "A report for its developers is in " + Narrow(folder) + ".";
    if (!restarted) {
        return "It closed unexpectedly several times within an hour, so it was not started again until now. "
               "It blocks pop-ups as before. " + where;
    }
    return "It was started again and blocks pop-ups as before. " + where;
}

}  // namespace zemla::win

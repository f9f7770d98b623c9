// Zemla Pop-Ups: start-up.
#include <windows.h>

#include <cstdlib>

#include "app/app.h"
#include "app/crash_report.h"
#include "app/rules_command.h"
#include "app/single_instance.h"

#ifdef ZEMLA_CRASH_SWITCH
// Built into the tests' copy of the program only, never into the shipped
// one: "/crash" crashes it once it has started ("/crash=HOW": another way of
// dying, from the list below), and every call to the
// notification area is also written to the standard output, so that a test
// in another process sees what the user would see.
#include <cxxabi.h>

#include <cstdio>
#include <cwchar>
#include <stdexcept>
#include <thread>

#include "platform/win32/unique_handle.h"

namespace {

// The ways the tests' copy dies, by the word after "/crash=".
DWORD WINAPI Fault(void*) {
    ::RaiseException(EXCEPTION_ACCESS_VIOLATION, EXCEPTION_NONCONTINUABLE, 0, nullptr);
    return 0;
}

volatile int g_depth = 0x7fffffff;
int Deep(int n) {
    volatile char pad[4096];
    pad[0] = static_cast<char>(n);
    return n < g_depth ? Deep(n + 1) + pad[0] : 0;
}

void Crash(const wchar_t* how) {
    if (!*how || std::wcscmp(how, L"fault") == 0) {
        (void)Fault(nullptr);
    } else if (std::wcscmp(how, L"throw") == 0) {
        std::thread([] { throw std::runtime_error("left its thread"); }).join();
    } else if (std::wcscmp(how, L"abort") == 0) {
        std::abort();
    } else if (std::wcscmp(how, L"purecall") == 0) {
        // Where a call of a pure virtual function lands (the compiler
        // would not make one it can see).
        __cxxabiv1::__cxa_pure_virtual();
    } else if (std::wcscmp(how, L"overflow") == 0) {
        (void)Deep(0);
    } else if (std::wcscmp(how, L"twice") == 0) {
        // Two threads, the second while the first one's report is written.
        const zemla::win::UniqueKernelHandle first(::CreateThread(nullptr, 0, &Fault, nullptr, 0, nullptr));
        ::Sleep(20);
        const zemla::win::UniqueKernelHandle second(::CreateThread(nullptr, 0, &Fault, nullptr, 0, nullptr));
        ::WaitForSingleObject(first.get(), INFINITE);
        ::WaitForSingleObject(second.get(), INFINITE);
    }
    // Still here: that way of dying did not end it.
    ::ExitProcess(99);
}

class EchoNotify final : public zemla::INotifyShell {
public:
    std::uint32_t RecordSize() const override { return real_.RecordSize(); }
    std::size_t MaxTip() const override { return real_.MaxTip(); }
    bool Notify(int message, const zemla::NotifyRecord& record) override {
        const std::string line = "notify " + std::to_string(message) + " " + std::to_string(record.uFlags) + " " +
                                 record.szInfoTitle + "|" + record.szInfo + "\n";
        DWORD written = 0;
        ::WriteFile(::GetStdHandle(STD_OUTPUT_HANDLE), line.data(), static_cast<DWORD>(line.size()), &written,
                    nullptr);
        return real_.Notify(message, record);
    }

private:
    zemla::win::WinNotifyShell real_;
};

}  // namespace
#endif

// What the C++ library calls for an exception nobody catches until the
// crash report puts its own handler in place, first thing in wWinMain. The
// library's default writes the exception's type, demangled, to a console
// this program does not have and then aborts; its demangler alone weighs
// 45 KB. Aborting is all it could do here.
namespace __gnu_cxx {
void __verbose_terminate_handler() { std::abort(); }
}  // namespace __gnu_cxx

int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR commandLine, int) {
    zemla::win::InstallCrashReport();
    // The rules to or from a file: no window, and no hand-over to a running copy.
    if (const auto command = zemla::win::ParseRulesCommand(zemla::win::CommandArguments())) {
        return zemla::win::RunRulesCommand(*command);
    }
    zemla::win::SingleInstance instance;
    if (!instance.IsFirst()) {
        // Already running: the user wants to see it.
        instance.ShowFirst();
        return 0;
    }
    zemla::win::AskForRestart();
    zemla::win::AppOptions options;
#ifdef ZEMLA_CRASH_SWITCH
    EchoNotify echo;
    options.notify = &echo;
#endif
    zemla::win::App app(options);
    if (!app.Start()) return 1;
    instance.Publish(app.MainWindowHandle());
    // The last run ended in a crash: said once, beside the icon.
    if (const auto crash = zemla::win::TakeUntoldCrashReport()) {
        const std::wstring& path = crash->report;
        app.ShowNotice(zemla::win::kCrashNoticeTitle,
                       zemla::win::CrashNoticeText(path.substr(0, path.find_last_of(L'\\')), crash->restarted));
    }
#ifdef ZEMLA_CRASH_SWITCH
    if (const wchar_t* crash = std::wcsstr(commandLine, L"/crash")) Crash(crash[6] == L'=' ? crash + 7 : L"");
#else
    (void)commandLine;
#endif
    return app.Run();
}

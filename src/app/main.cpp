// Zemla Pop-Ups: start-up.
#include <windows.h>

#include "app/app.h"
#include "app/crash_report.h"
#include "app/rules_command.h"
#include "app/single_instance.h"

#ifdef ZEMLA_CRASH_SWITCH
// Built into the tests' copy of the program only, never into the shipped
// one: "/crash" crashes it once it has started, and every call to the
// notification area is also written to the standard output, so that a test
// in another process sees what the user would see.
#include <cstdio>
#include <cwchar>

namespace {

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
    zemla::win::AppOptions options;
#ifdef ZEMLA_CRASH_SWITCH
    EchoNotify echo;
    options.notify = &echo;
#endif
    zemla::win::App app(options);
    if (!app.Start()) return 1;
    instance.Publish(app.MainWindowHandle());
    // The last run ended in a crash: said once, beside the icon.
    if (const auto report = zemla::win::TakeUntoldCrashReport()) {
        const std::wstring& path = *report;
        app.ShowNotice(zemla::win::kCrashNoticeTitle,
                       zemla::win::CrashNoticeText(path.substr(0, path.find_last_of(L'\\'))));
    }
#ifdef ZEMLA_CRASH_SWITCH
    if (std::wcsstr(commandLine, L"/crash")) ::RaiseException(EXCEPTION_ACCESS_VIOLATION, EXCEPTION_NONCONTINUABLE, 0, nullptr);
#else
    (void)commandLine;
#endif
    return app.Run();
}

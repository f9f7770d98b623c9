#pragma once
// What happens if the program ever crashes: a report (a minidump) is written
// under %LOCALAPPDATA%\Zemla Pop-Ups\Crashes; Windows is asked to start the
// program again; and the next start tells the user once that the program
// closed unexpectedly and where the report is, and keeps the last five
// reports. A crash must never leave the user silently unprotected, however
// the program dies: a fault, an exception nothing caught, abort, a pure
// virtual call, an invalid argument to the C runtime.
#include <optional>
#include <string>

#include "app/crash_reports.h"

namespace zemla::win {

using zemla::kCrashReportsKept;

// %LOCALAPPDATA%\Zemla Pop-Ups\Crashes; empty when the folder is unknown.
std::wstring CrashFolder();

// Installs everything that writes the report (the library and the paths it
// needs, the exception filter, the C and C++ runtimes' last calls; the
// thread that writes it is made at the crash). Once, early in wWinMain, on
// the window's thread.
void InstallCrashReport();

// Registers the program for a restart after a crash, unless it crashed too
// often within the last hour. Once, in the copy of the program that runs.
void AskForRestart();

struct UntoldCrash {
    std::wstring report;   // its full path
    bool restarted = true;  // the program had asked to be started again
};
// The newest report the user has not been told of, marked told; nothing
// when there is none.
std::optional<UntoldCrash> TakeUntoldCrashReport();

// The balloon's words for a report in `folder`.
inline constexpr char kCrashNoticeTitle[] = "Zemla Pop-Ups closed unexpectedly";
std::string CrashNoticeText(const std::wstring& folder, bool restarted = true);

}  // namespace zemla::win

#pragma once
// What happens if the program ever crashes: a report (a minidump) is written
// under %LOCALAPPDATA%\Zemla Pop-Ups\Crashes, the last five kept; Windows is
// asked to start the program again; and the next start tells the user once
// that the program closed unexpectedly and where the report is. A crash must
// never leave the user silently unprotected.
#include <optional>
#include <string>

namespace zemla::win {

inline constexpr std::size_t kCrashReportsKept = 5;

// %LOCALAPPDATA%\Zemla Pop-Ups\Crashes; empty when the folder is unknown.
std::wstring CrashFolder();

// Installs the unhandled-exception filter that writes the report and
// registers the program for a restart after a crash. Once, early in
// wWinMain; the reports beyond the last five go.
void InstallCrashReport();

// The newest report the user has not been told of, marked told; nothing
// when there is none.
std::optional<std::wstring> TakeUntoldCrashReport();

// The balloon's words for a report in `folder`.
inline constexpr char kCrashNoticeTitle[] = "Zemla Pop-Ups closed unexpectedly";
std::string CrashNoticeText(const std::wstring& folder);

}  // namespace zemla::win

#pragma once
// Which crash reports stay: the newest few in the program's own crash
// folder, and nothing anywhere else. The folder is a place another program
// (or another user's script) may have replaced with a link, so it is
// resolved once through a handle and every report is deleted through a
// handle of its own, checked to lie directly in that folder.
#include <cstddef>
#include <optional>
#include <vector>
#include <string>
#include <string_view>

#include "privacy/privacy.h"

namespace zemla {

inline constexpr std::size_t kCrashReportsKept = 5;

// zemla-YYYYMMDD-HHMMSS-mmm-PID.dmp: they sort by time.
bool IsCrashReportName(std::string_view name);
// A report whose writing was cut short: the same name and ".part".
bool IsCutShortReportName(std::string_view name);

enum class CrashFolderUse {
    Usable,   // a folder of its own, at the place asked for
    Missing,  // nothing there yet
    Refused,  // a link, a file, a volume's root, or somewhere else in the end
};

// What `folder` is, through `files`; `finalPath` gets its final path when
// usable.
CrashFolderUse CheckCrashFolder(ICookieFiles& files, const std::string& folder, std::string* finalPath = nullptr);

// Crashes within an hour before this many are counted stop the request for
// a restart: a program that crashes every minute is not started forever.
inline constexpr std::size_t kCrashesBeforeNoRestart = 3;

// The time a report's name carries, in seconds since 1970 (UTC); nothing
// for a name that carries none.
std::optional<long long> CrashReportTime(std::string_view name);
// Of `names`, the reports made within the hour before `now` (seconds since
// 1970, UTC).
std::vector<std::string> CrashesWithinAnHour(const std::vector<std::string>& names, long long now);

// The reports in `folder`, sorted (by time); none in a folder that is
// refused.
std::vector<std::string> CrashReportNames(ICookieFiles& files, const std::string& folder);

// Deletes all but the newest `keep` reports in `folder` and every report cut
// short; in a folder that is refused, nothing. Returns how many went.
std::size_t PruneCrashReports(ICookieFiles& files, const std::string& folder, std::size_t keep);

}  // namespace zemla

#include "app/crash_reports.h"

#include <algorithm>
#include <chrono>
#include <vector>

namespace zemla {
namespace {

bool EqualIgnoringCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
        if (lower(a[i]) != lower(b[i])) return false;
    }
    return true;
}

// "\\?\C:\x" and "C:\x": the same place.
std::string_view WithoutDevicePrefix(std::string_view path) {
    if (path.rfind("\\\\?\\", 0) == 0 && path.rfind("\\\\?\\UNC\\", 0) != 0) path.remove_prefix(4);
    while (path.size() > 3 && path.back() == '\\') path.remove_suffix(1);
    return path;
}

}  // namespace

bool IsCrashReportName(std::string_view name) {
    return name.size() > 10 && name.rfind("zemla-", 0) == 0 && name.substr(name.size() - 4) == ".dmp" &&
           name.find_first_of("\\/:") == std::string_view::npos;
}

bool IsCutShortReportName(std::string_view name) {
    constexpr std::string_view kPart = ".part";
    return name.size() > kPart.size() && name.substr(name.size() - kPart.size()) == kPart &&
           IsCrashReportName(name.substr(0, name.size() - kPart.size()));
}

std::optional<long long> CrashReportTime(std::string_view name) {
    // zemla-YYYYMMDD-HHMMSS-...
    if (!IsCrashReportName(name) || name.size() < 21 || name[14] != '-') return std::nullopt;
    auto number = [&](std::size_t at, std::size_t n) -> std::optional<int> {
        int v = 0;
        for (std::size_t i = at; i < at + n; ++i) {
            if (name[i] < '0' || name[i] > '9') return std::nullopt;
            v = v * 10 + (name[i] - '0');
        }
        return v;
    };
    const auto y = number(6, 4), mo = number(10, 2), d = number(12, 2);
    const auto h = number(15, 2), mi = number(17, 2), s = number(19, 2);
    if (!y || !mo || !d || !h || !mi || !s || *h > 23 || *mi > 59 || *s > 60) return std::nullopt;
    const std::chrono::year_month_day date{std::chrono::year{*y}, std::chrono::month{static_cast<unsigned>(*mo)},
                                           std::chrono::day{static_cast<unsigned>(*d)}};
    if (!date.ok()) return std::nullopt;
    const auto days = std::chrono::sys_days{date}.time_since_epoch();
    return std::chrono::duration_cast<std::chrono::seconds>(days).count() + *h * 3600LL + *mi * 60LL + *s;
}

std::vector<std::string> CrashesWithinAnHour(const std::vector<std::string>& names, long long now) {
    std::vector<std::string> recent;
    for (const std::string& name : names) {
        const auto t = CrashReportTime(name);
        if (t && *t <= now && now - *t < 3600) recent.push_back(name);
    }
    std::sort(recent.begin(), recent.end());
    return recent;
}

CrashFolderUse CheckCrashFolder(ICookieFiles& files, const std::string& folder, std::string* finalPath) {
    const FolderFacts facts = files.Resolve(folder);
    switch (facts.kind) {
        case FolderKind::Missing: return CrashFolderUse::Missing;
        case FolderKind::Link:
        case FolderKind::File: return CrashFolderUse::Refused;
        case FolderKind::Directory: break;
    }
    // A link higher up (the program's folder under the user's local data
    // made a junction) leads the same path elsewhere.
    if (facts.isRoot || facts.finalPath.empty() ||
        !EqualIgnoringCase(WithoutDevicePrefix(facts.finalPath), WithoutDevicePrefix(folder))) {
        return CrashFolderUse::Refused;
    }
    if (finalPath) *finalPath = facts.finalPath;
    return CrashFolderUse::Usable;
}

std::vector<std::string> CrashReportNames(ICookieFiles& files, const std::string& folder) {
    std::string place;
    std::vector<std::string> reports;
    if (CheckCrashFolder(files, folder, &place) != CrashFolderUse::Usable) return reports;
    for (std::string& name : files.ListFiles(place)) {
        if (IsCrashReportName(name)) reports.push_back(std::move(name));
    }
    std::sort(reports.begin(), reports.end());
    return reports;
}

std::size_t PruneCrashReports(ICookieFiles& files, const std::string& folder, std::size_t keep) {
    std::string place;
    if (CheckCrashFolder(files, folder, &place) != CrashFolderUse::Usable) return 0;
    std::vector<std::string> reports, cutShort;
    for (std::string& name : files.ListFiles(place)) {
        if (IsCrashReportName(name)) {
            reports.push_back(std::move(name));
        } else if (IsCutShortReportName(name)) {
            cutShort.push_back(std::move(name));
        }
    }
    std::sort(reports.begin(), reports.end());
    if (reports.size() > keep) reports.resize(reports.size() - keep);
    else reports.clear();
    reports.insert(reports.end(), cutShort.begin(), cutShort.end());
    std::size_t gone = 0;
    // Each through a handle of its own, opened in the folder that was
    // checked.
    for (const std::string& name : reports) {
        if (files.Delete(place, name) == DeleteOutcome::Deleted) ++gone;
    }
    files.Release();
    return gone;
}

}  // namespace zemla

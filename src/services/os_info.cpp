#include "services/os_info.h"

namespace zemla {

COpSysInfo::COpSysInfo(IVersionSource& source) {
    rec_.size = kVersionRecordExSize;
    if (!source.ReadVersion(rec_)) {
        // Systems before NT 4 SP6 know only the short record.
        rec_ = VersionRecord{};
        rec_.size = kVersionRecordSize;
        (void)source.ReadVersion(rec_);
    }
    // The text ends at its first NUL; a field without one stays whole.
    if (const auto nul = rec_.csdVersion.find('\0'); nul != std::string::npos) {
        rec_.csdVersion.resize(nul);
    }
    if (rec_.platformId == 1) {
        isWin95_ = true;
        isWin98_ = rec_.minorVersion >= 10;
        isWinME_ = BuildNumber() >= 3000;
    } else if (rec_.platformId == 2) {
        isWinNT_ = true;
        isWin2K_ = rec_.majorVersion >= 5;
        isWinXP_ = rec_.majorVersion >= 5 && rec_.minorVersion >= 1;
    }
}

std::int32_t COpSysInfo::BuildNumber() const {
    return static_cast<std::int16_t>(rec_.buildNumber & 0xFFFF);
}

std::string COpSysInfo::CSDVersion() const {
    const auto first = rec_.csdVersion.find_first_not_of(' ');
    if (first == std::string::npos) return {};
    const auto last = rec_.csdVersion.find_last_not_of(' ');
    return rec_.csdVersion.substr(first, last - first + 1);
}

std::string COpSysInfo::Platform() const {
    if (isWinME_) return "Windows Me";
    if (isWin98_) return "Windows 98";
    if (isWin95_) return "Windows 95";
    if (isWinXP_) return "Windows XP";
    if (isWin2K_) return "Windows 2000";
    if (isWinNT_) return "Windows NT";
    return {};
}

std::string COpSysInfo::Version() const {
    return Platform() + " v" + std::to_string(MajorVersion()) + "." +
           std::to_string(MinorVersion()) + ", Build " + std::to_string(BuildNumber());
}

std::string COpSysInfo::ProductTypeName() const {
    switch (rec_.productType) {
        case 0: return "Unknown";
        case 1: return "NT Workstation";
        case 2: return "Domain Controller";
        case 3: return "NT Server";
        default: return {};
    }
}

}  // namespace zemla

#pragma once
// Which Windows the program runs on, read once when the object is made.
#include <cstdint>
#include <string>

namespace zemla {

// OSVERSIONINFOEX as the program reads it.
struct VersionRecord {
    std::uint32_t size = 0;
    std::uint32_t majorVersion = 0;
    std::uint32_t minorVersion = 0;
    std::uint32_t buildNumber = 0;
    std::uint32_t platformId = 0;
    std::string csdVersion;  // up to 128 characters, possibly with a NUL inside
    std::uint16_t servicePackMajor = 0;
    std::uint16_t servicePackMinor = 0;
    std::uint16_t suiteMask = 0;
    std::uint8_t productType = 0;
    std::uint8_t reserved = 0;
};

inline constexpr std::uint32_t kVersionRecordExSize = 156;
inline constexpr std::uint32_t kVersionRecordSize = 148;

class IVersionSource {
public:
    virtual ~IVersionSource() = default;
    // Like GetVersionEx: fills the record as far as record.size allows; false
    // when the system does not know a record of that size.
    virtual bool ReadVersion(VersionRecord& record) = 0;
};

class COpSysInfo {
public:
    explicit COpSysInfo(IVersionSource& source);

    std::int32_t BuildNumber() const;
    std::string CSDVersion() const;
    std::int32_t MajorVersion() const { return static_cast<std::int32_t>(rec_.majorVersion); }
    std::int32_t MinorVersion() const { return static_cast<std::int32_t>(rec_.minorVersion); }
    std::int32_t PlatformID() const { return static_cast<std::int32_t>(rec_.platformId); }
    std::int32_t ProductType() const { return rec_.productType; }
    std::int16_t ServicePackMajor() const { return static_cast<std::int16_t>(rec_.servicePackMajor); }
    std::int16_t ServicePackMinor() const { return static_cast<std::int16_t>(rec_.servicePackMinor); }
    std::int16_t SuiteMask() const { return static_cast<std::int16_t>(rec_.suiteMask); }
    bool HasAS() const { return rec_.suiteMask & 0x0002; }
    bool HasBO() const { return rec_.suiteMask & 0x0004; }
    bool HasDC() const { return rec_.suiteMask & 0x0080; }
    bool HasSBS() const { return rec_.suiteMask & 0x0001; }
    bool HasSBSr() const { return rec_.suiteMask & 0x0020; }
    bool HasTS() const { return rec_.suiteMask & 0x0010; }
    bool IsWinXP() const { return isWinXP_; }
    bool IsWin2K() const { return isWin2K_; }
    bool IsWinNT() const { return isWinNT_; }
    bool IsWin9x() const { return isWin95_ || isWin98_ || isWinME_; }
    bool IsWin95() const { return isWin95_; }
    bool IsWin98() const { return isWin98_; }
    bool IsWinME() const { return isWinME_; }
    std::string Platform() const;
    std::string Version() const;
    std::string ProductTypeName() const;

private:
    VersionRecord rec_;
    bool isWin95_ = false, isWin98_ = false, isWinME_ = false;
    bool isWinNT_ = false, isWin2K_ = false, isWinXP_ = false;
};

}  // namespace zemla

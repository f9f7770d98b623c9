#include "services/win32/win_version.h"

#include <windows.h>

#include "platform/win32/wide.h"

namespace zemla::win {

bool WinVersionSource::ReadVersion(VersionRecord& record) {
    OSVERSIONINFOEXW info{};
    info.dwOSVersionInfoSize =
        record.size == kVersionRecordSize ? sizeof(OSVERSIONINFOW) : sizeof(OSVERSIONINFOEXW);
    // Deprecated, and on Windows 8.1 and later it answers 6.2 to programs
    // without a compatibility manifest entry; the families it tells apart
    // are all the program asks of it.
#if defined(__GNUC__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
#elif defined(_MSC_VER)
#pragma warning(push)
#pragma warning(disable : 4996)
#endif
    const BOOL ok = ::GetVersionExW(reinterpret_cast<OSVERSIONINFOW*>(&info));
#if defined(__GNUC__)
#pragma GCC diagnostic pop
#elif defined(_MSC_VER)
#pragma warning(pop)
#endif
    if (!ok) return false;
    record.majorVersion = info.dwMajorVersion;
    record.minorVersion = info.dwMinorVersion;
    record.buildNumber = info.dwBuildNumber;
    record.platformId = info.dwPlatformId;
    record.csdVersion = Narrow(std::wstring_view(info.szCSDVersion, 128));
    if (record.size != kVersionRecordSize) {
        record.servicePackMajor = info.wServicePackMajor;
        record.servicePackMinor = info.wServicePackMinor;
        record.suiteMask = info.wSuiteMask;
        record.productType = info.wProductType;
        record.reserved = info.wReserved;
    }
    return true;
}

}  // namespace zemla::win

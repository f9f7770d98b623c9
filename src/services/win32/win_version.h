#pragma once
#include "services/os_info.h"

namespace zemla::win {

// GetVersionExW into OSVERSIONINFOEXW or the short OSVERSIONINFOW.
class WinVersionSource final : public IVersionSource {
public:
    bool ReadVersion(VersionRecord& record) override;
};

}  // namespace zemla::win

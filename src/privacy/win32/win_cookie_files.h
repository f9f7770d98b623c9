#pragma once
#include "privacy/privacy.h"

namespace zemla::win {

// The cookie folder over the Win32 file functions.
class WinCookieFiles final : public ICookieFiles {
public:
    // SHGetKnownFolderPath(FOLDERID_Cookies).
    std::optional<std::string> KnownFolder() override;
    FolderKind Inspect(const std::string& path) override;
    std::vector<std::string> ListFiles(const std::string& folder) override;
    DeleteOutcome Delete(const std::string& folder, const std::string& name) override;
    void MakeNormal(const std::string& folder, const std::string& name) override;
};

}  // namespace zemla::win

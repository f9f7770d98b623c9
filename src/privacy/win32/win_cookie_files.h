#pragma once
#include "privacy/privacy.h"

namespace zemla::win {

// The cookie folder over the Win32 file functions: every check and every
// deletion goes through a handle of the file's own, opened without
// following a link at its end.
class WinCookieFiles final : public ICookieFiles {
public:
    // SHGetKnownFolderPath(FOLDERID_Cookies).
    std::optional<std::string> KnownFolder() override;
    FolderFacts Resolve(const std::string& path) override;
    std::vector<std::string> ListFiles(const std::string& folder) override;
    DeleteOutcome Delete(const std::string& folder, const std::string& name) override;
    void MakeNormal(const std::string& folder, const std::string& name) override;
};

}  // namespace zemla::win

#pragma once
#include <windows.h>

#include <string>
#include <unordered_map>

#include "platform/win32/unique_handle.h"
#include "privacy/privacy.h"

namespace zemla::win {

// The cookie folder over the Win32 file functions: every check goes
// through a handle of its own, opened without following a link at its
// end. Deletions open each file by its bare name relative to a handle of
// the folder, checked once by its final path and held (without sharing
// deletion, so that the folder can be neither renamed nor replaced) until
// Release: no path is walked again, no link on the way or at the end is
// followed, and nothing outside the folder is reached.
class WinCookieFiles final : public ICookieFiles {
public:
    // SHGetKnownFolderPath(FOLDERID_Cookies).
    std::optional<std::string> KnownFolder() override;
    FolderFacts Resolve(const std::string& path) override;
    std::vector<std::string> ListFiles(const std::string& folder) override;
    DeleteOutcome Delete(const std::string& folder, const std::string& name) override;
    void MakeNormal(const std::string& folder, const std::string& name) override;
    void Release() override;

private:
    // `folder` opened and checked, or null when it is not the folder that
    // final path named.
    HANDLE Hold(const std::string& folder);
    std::string heldPath_;
    UniqueKernelHandle held_;
    // The held folder's entries and their attributes, as listed through
    // its handle when it was taken.
    std::unordered_map<std::wstring, DWORD> entries_;
};

}  // namespace zemla::win

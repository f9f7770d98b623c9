/*
 * Builds the Windows cookie-files contract fixture: a real WinCookieFiles, a base folder under the
 * temporary path, and its drive root. It also supplies helpers that map text paths to host paths,
 * mark files hidden and system, and make folder junctions.
 */
#include <windows.h>

#include "cookie_files_contract.h"
#include "platform/win32/wide.h"
#include "privacy/win32/win_cookie_files.h"
#include "win_junction.h"

namespace zemla::test {

ContractCookieFiles MakeContractCookieFiles() {
    wchar_t temp[MAX_PATH];
    ::GetTempPathW(MAX_PATH, temp);
    ContractCookieFiles c;
    c.files = std::make_unique<win::WinCookieFiles>();
    c.base = win::Narrow(temp) + "zemla-contract";
    // The first three characters, such as "C:\", since GetTempPathW returns a full path ending in
    // a backslash.
    c.driveRoot = c.base.substr(0, 3);
    c.host = [](const std::string& path) { return std::filesystem::path(win::Widen(path)); };
    c.markHidden = [](const std::string& path) {
        ::SetFileAttributesW(win::Widen(path).c_str(), FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM);
    };
    c.linkFolder = [](const std::string& link, const std::string& target) {
        return MakeJunction(win::Widen(link), win::Widen(target));
    };
    return c;
}

}  // namespace zemla::test

#include "privacy/win32/win_cookie_files.h"

#include <windows.h>
#include <knownfolders.h>
#include <shlobj.h>

#include "platform/win32/wide.h"

namespace zemla::win {
namespace {

constexpr DWORD kNotAFile = FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT | FILE_ATTRIBUTE_DEVICE;

// Only a plain name may be joined to the folder: no separators, no "..".
bool PlainName(const std::string& name) {
    return !name.empty() && name.find_first_of("\\/:") == std::string::npos && name != "." &&
           name != "..";
}

std::wstring Join(const std::string& folder, const std::string& name) {
    return Widen(folder) + L"\\" + Widen(name);
}

struct FindClose {
    HANDLE h;
    ~FindClose() {
        if (h != INVALID_HANDLE_VALUE) ::FindClose(h);
    }
};

}  // namespace

std::optional<std::string> WinCookieFiles::KnownFolder() {
    PWSTR path = nullptr;
    const HRESULT hr = ::SHGetKnownFolderPath(FOLDERID_Cookies, 0, nullptr, &path);
    std::optional<std::string> folder;
    if (SUCCEEDED(hr) && path && *path) folder = Narrow(path);
    ::CoTaskMemFree(path);
    return folder;
}

FolderKind WinCookieFiles::Inspect(const std::string& path) {
    const DWORD attributes = ::GetFileAttributesW(Widen(path).c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) return FolderKind::Missing;
    if (attributes & FILE_ATTRIBUTE_REPARSE_POINT) return FolderKind::Link;
    return (attributes & FILE_ATTRIBUTE_DIRECTORY) ? FolderKind::Directory : FolderKind::File;
}

std::vector<std::string> WinCookieFiles::ListFiles(const std::string& folder) {
    std::vector<std::string> names;
    WIN32_FIND_DATAW data{};
    const FindClose find{::FindFirstFileExW((Widen(folder) + L"\\*").c_str(), FindExInfoBasic, &data,
                                            FindExSearchNameMatch, nullptr, 0)};
    if (find.h == INVALID_HANDLE_VALUE) return names;
    do {
        if (data.dwFileAttributes & kNotAFile) continue;
        names.push_back(Narrow(data.cFileName));
    } while (::FindNextFileW(find.h, &data));
    return names;
}

DeleteOutcome WinCookieFiles::Delete(const std::string& folder, const std::string& name) {
    if (!PlainName(name)) return DeleteOutcome::Failed;
    const std::wstring path = Join(folder, name);
    // Looked at again right before deleting: never a folder, never a link.
    const DWORD attributes = ::GetFileAttributesW(path.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & kNotAFile)) return DeleteOutcome::Failed;
    ::SetLastError(ERROR_SUCCESS);
    if (::DeleteFileW(path.c_str())) return DeleteOutcome::Deleted;
    return ::GetLastError() == ERROR_ACCESS_DENIED ? DeleteOutcome::AccessDenied : DeleteOutcome::Failed;
}

void WinCookieFiles::MakeNormal(const std::string& folder, const std::string& name) {
    if (!PlainName(name)) return;
    const std::wstring path = Join(folder, name);
    const DWORD attributes = ::GetFileAttributesW(path.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & kNotAFile)) return;
    ::SetFileAttributesW(path.c_str(), FILE_ATTRIBUTE_NORMAL);
}

}  // namespace zemla::win

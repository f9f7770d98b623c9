#include "privacy/win32/win_cookie_files.h"

#include <windows.h>
#include <knownfolders.h>
#include <shlobj.h>

#include "platform/win32/unique_handle.h"
#include "platform/win32/wide.h"

namespace zemla::win {
namespace {

// Never a cookie: folders, links, devices, and what the system or the user
// hid (desktop.ini, which gives the folder its look).
constexpr DWORD kNotACookie = FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT | FILE_ATTRIBUTE_DEVICE |
                              FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM;

using FileHandle = UniqueHandle<HANDLE, &::CloseHandle>;

// `path` itself, a link at its end not followed; others may go on reading,
// writing and deleting it meanwhile, as they could before.
FileHandle OpenItself(const std::wstring& path, DWORD access) {
    const HANDLE h = ::CreateFileW(path.c_str(), access, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                   nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT,
                                   nullptr);
    return FileHandle(h == INVALID_HANDLE_VALUE ? nullptr : h);
}

std::wstring FinalPath(HANDLE h) {
    std::wstring path(MAX_PATH, L'\0');
    for (;;) {
        const DWORD n = ::GetFinalPathNameByHandleW(h, path.data(), static_cast<DWORD>(path.size()),
                                                    FILE_NAME_NORMALIZED | VOLUME_NAME_DOS);
        if (n == 0) return {};
        if (n < path.size()) {
            path.resize(n);
            return path;
        }
        path.resize(n);  // n counts the terminating null when the buffer is short
    }
}

// "\\?\C:\x" and "C:\x", "\\?\UNC\s\h" and "\\s\h": the same place.
std::wstring WithoutDevicePrefix(std::wstring path) {
    if (path.rfind(L"\\\\?\\UNC\\", 0) == 0) return L"\\\\" + path.substr(8);
    if (path.rfind(L"\\\\?\\", 0) == 0) return path.substr(4);
    return path;
}

std::wstring WithoutTrailingSeparator(std::wstring path) {
    while (!path.empty() && path.back() == L'\\') path.pop_back();
    return path;
}

// Whether `finalPath` is the root of its volume or share. When the system
// cannot say, it counts as a root: the folder is then refused.
bool IsVolumeRoot(const std::wstring& finalPath) {
    std::wstring volume(finalPath.size() + MAX_PATH, L'\0');
    if (!::GetVolumePathNameW(finalPath.c_str(), volume.data(), static_cast<DWORD>(volume.size()))) return true;
    volume.resize(::lstrlenW(volume.c_str()));
    const std::wstring a = WithoutTrailingSeparator(WithoutDevicePrefix(volume));
    const std::wstring b = WithoutTrailingSeparator(WithoutDevicePrefix(finalPath));
    return ::CompareStringOrdinal(a.c_str(), static_cast<int>(a.size()), b.c_str(), static_cast<int>(b.size()),
                                  TRUE) == CSTR_EQUAL;
}

// Only a plain name may be joined to the folder: no separators, no "..".
bool PlainName(const std::string& name) {
    return !name.empty() && name.find_first_of("\\/:") == std::string::npos && name != "." && name != "..";
}

// The cookie `name` in `folder`, opened for `access`, when it still is one
// and still lies directly in the folder; otherwise nothing. `error` tells
// why the file could not be opened.
FileHandle OpenCookie(const std::string& folder, const std::string& name, DWORD access, DWORD& error) {
    error = ERROR_SUCCESS;
    if (!PlainName(name)) return FileHandle();
    FileHandle file = OpenItself(Widen(folder) + L"\\" + Widen(name), access | FILE_READ_ATTRIBUTES);
    if (!file) {
        error = ::GetLastError();
        return file;
    }
    BY_HANDLE_FILE_INFORMATION info{};
    if (!::GetFileInformationByHandle(file.get(), &info) || (info.dwFileAttributes & kNotACookie)) {
        return FileHandle();
    }
    // A folder on the way replaced by a junction since the list was read
    // sends the same path elsewhere: the handle says where it went.
    if (!LiesDirectlyIn(Narrow(FinalPath(file.get())), folder, name)) return FileHandle();
    return file;
}

}  // namespace

std::optional<std::string> WinCookieFiles::KnownFolder() {
    PWSTR path = nullptr;
    const HRESULT hr = ::SHGetKnownFolderPath(FOLDERID_Cookies, 0, nullptr, &path);
    std::optional<std::string> folder;
    if (SUCCEEDED(hr) && path && *path) folder = Narrow(path);
    ::CoTaskMemFree(path);
    return folder;
}

FolderFacts WinCookieFiles::Resolve(const std::string& path) {
    FolderFacts facts;
    const FileHandle item = OpenItself(Widen(path), FILE_READ_ATTRIBUTES);
    BY_HANDLE_FILE_INFORMATION info{};
    if (!item || !::GetFileInformationByHandle(item.get(), &info)) return facts;
    if (info.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) {
        facts.kind = FolderKind::Link;
    } else if (!(info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) {
        facts.kind = FolderKind::File;
    } else {
        facts.kind = FolderKind::Directory;
        const std::wstring final = FinalPath(item.get());
        facts.finalPath = Narrow(final);
        facts.isRoot = final.empty() || IsVolumeRoot(final);
    }
    return facts;
}

std::vector<std::string> WinCookieFiles::ListFiles(const std::string& folder) {
    std::vector<std::string> names;
    WIN32_FIND_DATAW data{};
    const HANDLE found = ::FindFirstFileExW((Widen(folder) + L"\\*").c_str(), FindExInfoBasic, &data,
                                            FindExSearchNameMatch, nullptr, 0);
    if (found == INVALID_HANDLE_VALUE) return names;
    const UniqueHandle<HANDLE, &::FindClose> find(found);
    do {
        if (data.dwFileAttributes & kNotACookie) continue;
        names.push_back(Narrow(data.cFileName));
    } while (::FindNextFileW(find.get(), &data));
    return names;
}

DeleteOutcome WinCookieFiles::Delete(const std::string& folder, const std::string& name) {
    DWORD error = ERROR_SUCCESS;
    const FileHandle file = OpenCookie(folder, name, DELETE, error);
    if (!file) return error == ERROR_ACCESS_DENIED ? DeleteOutcome::AccessDenied : DeleteOutcome::Failed;
    // Through the handle that was checked, not by its path again.
    FILE_DISPOSITION_INFO disposition{TRUE};
    if (::SetFileInformationByHandle(file.get(), FileDispositionInfo, &disposition, sizeof disposition)) {
        return DeleteOutcome::Deleted;
    }
    // A read-only file cannot be marked for deletion.
    return ::GetLastError() == ERROR_ACCESS_DENIED ? DeleteOutcome::AccessDenied : DeleteOutcome::Failed;
}

void WinCookieFiles::MakeNormal(const std::string& folder, const std::string& name) {
    DWORD error = ERROR_SUCCESS;
    const FileHandle file = OpenCookie(folder, name, FILE_WRITE_ATTRIBUTES, error);
    if (!file) return;
    FILE_BASIC_INFO basic{};  // times of zero stay as they are
    basic.FileAttributes = FILE_ATTRIBUTE_NORMAL;
    ::SetFileInformationByHandle(file.get(), FileBasicInfo, &basic, sizeof basic);
}

}  // namespace zemla::win

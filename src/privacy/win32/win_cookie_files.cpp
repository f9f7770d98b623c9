#include "privacy/win32/win_cookie_files.h"

#include <windows.h>
#include <knownfolders.h>
#include <shlobj.h>
#include <winternl.h>

#include "platform/win32/unique_handle.h"
#include "platform/win32/wide.h"

namespace zemla::win {
namespace {

// Never a cookie: folders, links, devices, and what the system or the user
// hid (desktop.ini, which gives the folder its look).
constexpr DWORD kNotACookie = FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT | FILE_ATTRIBUTE_DEVICE |
                              FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM;

// `path` itself, a link at its end not followed; others may go on reading,
// writing and deleting it meanwhile, as they could before.
UniqueKernelHandle OpenItself(const std::wstring& path, DWORD access) {
    const HANDLE h = ::CreateFileW(path.c_str(), access, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                   nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT,
                                   nullptr);
    return OwnFileHandle(h);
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

// What stops a file from being deleted: the cleaner answers these by
// clearing the read-only mark and trying once more.
bool Refused(NTSTATUS status) {
    return status == static_cast<NTSTATUS>(0xC0000022L)     // STATUS_ACCESS_DENIED
           || status == static_cast<NTSTATUS>(0xC0000121L);  // STATUS_CANNOT_DELETE (read-only)
}

// The file `name` directly in the folder `folder` is a handle of, opened
// by its bare name relative to that handle (CreateFileW takes no folder to
// start from; NtCreateFile's RootDirectory does): nothing on the folder's
// path is looked up again. A link at the end is opened itself
// (FILE_OPEN_REPARSE_POINT), a folder not at all (FILE_NON_DIRECTORY_FILE).
// With FILE_DELETE_ON_CLOSE in `options` the file goes as the handle
// closes. `status` says why it could not be opened.
UniqueKernelHandle OpenIn(HANDLE folder, const std::string& name, ACCESS_MASK access, ULONG options, NTSTATUS& status) {
    status = 0;
    if (!PlainName(name)) return UniqueKernelHandle();
    std::wstring wide = Widen(name);
    if (wide.empty() || wide.size() > 255) return UniqueKernelHandle();
    const auto bytes = static_cast<USHORT>(wide.size() * sizeof(wchar_t));
    UNICODE_STRING objectName{bytes, bytes, wide.data()};
    OBJECT_ATTRIBUTES attributes{};
    InitializeObjectAttributes(&attributes, &objectName, OBJ_CASE_INSENSITIVE, folder, nullptr);
    IO_STATUS_BLOCK io{};
    HANDLE h = nullptr;
    status = ::NtCreateFile(&h, access | SYNCHRONIZE, &attributes, &io, nullptr, 0,
                            FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, FILE_OPEN,
                            options | FILE_OPEN_REPARSE_POINT | FILE_NON_DIRECTORY_FILE |
                                FILE_SYNCHRONOUS_IO_NONALERT,
                            nullptr, 0);
    if (status < 0) return UniqueKernelHandle();
    return UniqueKernelHandle(h);
}

// The cookie `name` in the held folder, opened for `access`, when it still
// is one (no link, no hidden or system file); otherwise nothing, `status`
// saying why when it could not be opened.
UniqueKernelHandle OpenCookie(HANDLE folder, const std::string& name, DWORD access, NTSTATUS& status) {
    UniqueKernelHandle file = OpenIn(folder, name, access | FILE_READ_ATTRIBUTES, 0, status);
    if (!file) return file;
    FILE_ATTRIBUTE_TAG_INFO info{};
    if (!::GetFileInformationByHandleEx(file.get(), FileAttributeTagInfo, &info, sizeof info) ||
        (info.FileAttributes & kNotACookie)) {
        status = 0;
        return UniqueKernelHandle();
    }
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
    const UniqueKernelHandle item = OpenItself(Widen(path), FILE_READ_ATTRIBUTES);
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

HANDLE WinCookieFiles::Hold(const std::string& folder) {
    if (held_ && heldPath_ == folder) return held_.get();
    Release();
    // The folder itself, not where a link would lead; others may go on
    // reading and writing in it, but not rename or delete it while it is
    // held.
    const HANDLE h = ::CreateFileW(Widen(folder).c_str(), FILE_LIST_DIRECTORY | FILE_TRAVERSE | FILE_READ_ATTRIBUTES,
                                   FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                                   FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (h == INVALID_HANDLE_VALUE) return nullptr;
    UniqueKernelHandle held(h);
    BY_HANDLE_FILE_INFORMATION info{};
    if (!::GetFileInformationByHandle(held.get(), &info) || !(info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) ||
        (info.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT)) {
        return nullptr;
    }
    // A folder on the way replaced by a junction since the path was
    // resolved sends the same path elsewhere: the handle says where it went.
    const std::wstring checked = WithoutTrailingSeparator(Widen(folder));
    if (checked.empty() || WithoutTrailingSeparator(FinalPath(held.get())) != checked) {
        return nullptr;
    }
    // Its entries, through the same handle: a name deleted later must have
    // been a plain visible file here.
    entries_.clear();
    std::vector<ULONGLONG> buffer(8192);  // 64 KB, aligned as the entries need
    const auto bytes = reinterpret_cast<const unsigned char*>(buffer.data());
    for (auto kind = FileIdBothDirectoryRestartInfo;
         ::GetFileInformationByHandleEx(held.get(), kind, buffer.data(),
                                        static_cast<DWORD>(buffer.size() * sizeof(ULONGLONG)));
         kind = FileIdBothDirectoryInfo) {
        for (std::size_t at = 0;;) {
            const auto* entry = reinterpret_cast<const FILE_ID_BOTH_DIR_INFO*>(bytes + at);
            entries_.emplace(std::wstring(entry->FileName, entry->FileNameLength / sizeof(wchar_t)),
                             entry->FileAttributes);
            if (!entry->NextEntryOffset) break;
            at += entry->NextEntryOffset;
        }
    }
    held_ = std::move(held);
    heldPath_ = folder;
    return held_.get();
}

void WinCookieFiles::Release() {
    held_.reset();
    heldPath_.clear();
    entries_.clear();
}

DeleteOutcome WinCookieFiles::Delete(const std::string& folder, const std::string& name) {
    const HANDLE place = Hold(folder);
    if (!place) return DeleteOutcome::Failed;
    // Only what the folder's own listing showed as a plain visible file. A
    // file put in its place since is still opened relative to the folder
    // and without following a link: at worst the link itself goes.
    const auto entry = entries_.find(Widen(name));
    if (entry == entries_.end() || (entry->second & kNotACookie)) return DeleteOutcome::Failed;
    // One open, deleting as it closes: no second look by path.
    NTSTATUS status = 0;
    UniqueKernelHandle file = OpenIn(place, name, DELETE, FILE_DELETE_ON_CLOSE, status);
    if (!file) return Refused(status) ? DeleteOutcome::AccessDenied : DeleteOutcome::Failed;
    file.reset();
    entries_.erase(entry);
    return DeleteOutcome::Deleted;
}

void WinCookieFiles::MakeNormal(const std::string& folder, const std::string& name) {
    const HANDLE place = Hold(folder);
    if (!place) return;
    NTSTATUS status = 0;
    const UniqueKernelHandle file = OpenCookie(place, name, FILE_WRITE_ATTRIBUTES, status);
    if (!file) return;
    FILE_BASIC_INFO basic{};  // times of zero stay as they are
    basic.FileAttributes = FILE_ATTRIBUTE_NORMAL;
    ::SetFileInformationByHandle(file.get(), FileBasicInfo, &basic, sizeof basic);
}

}  // namespace zemla::win

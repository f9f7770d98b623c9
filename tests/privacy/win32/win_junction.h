#pragma once
// A junction (a mount point) from `link` to `target`, made the way mklink /J
// makes one. False when the file system will not have it.
#include <windows.h>
#include <winioctl.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

namespace zemla::test {

inline bool MakeJunction(const std::filesystem::path& link, const std::filesystem::path& target) {
    if (!::CreateDirectoryW(link.c_str(), nullptr)) return false;
    struct File {
        HANDLE h;
        ~File() {
            if (h != INVALID_HANDLE_VALUE) ::CloseHandle(h);
        }
    } dir{::CreateFileW(link.c_str(), GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                        FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr)};
    if (dir.h == INVALID_HANDLE_VALUE) return false;
    const std::wstring substitute = L"\\??\\" + target.wstring();
    const std::wstring print = target.wstring();
    const std::size_t pathBytes = (substitute.size() + 1 + print.size() + 1) * sizeof(wchar_t);
    std::vector<BYTE> buffer(8 + 8 + pathBytes);
    auto word = [&](std::size_t at, std::size_t value) {
        buffer[at] = static_cast<BYTE>(value);
        buffer[at + 1] = static_cast<BYTE>(value >> 8);
    };
    const DWORD tag = IO_REPARSE_TAG_MOUNT_POINT;
    std::memcpy(buffer.data(), &tag, 4);
    word(4, 8 + pathBytes);                               // data length
    word(8, 0);                                           // substitute name offset
    word(10, substitute.size() * sizeof(wchar_t));        // and length
    word(12, (substitute.size() + 1) * sizeof(wchar_t));  // print name offset
    word(14, print.size() * sizeof(wchar_t));             // and length
    std::memcpy(buffer.data() + 16, substitute.c_str(), (substitute.size() + 1) * sizeof(wchar_t));
    std::memcpy(buffer.data() + 16 + (substitute.size() + 1) * sizeof(wchar_t), print.c_str(),
                (print.size() + 1) * sizeof(wchar_t));
    DWORD returned = 0;
    if (::DeviceIoControl(dir.h, FSCTL_SET_REPARSE_POINT, buffer.data(), static_cast<DWORD>(buffer.size()), nullptr,
                          0, &returned, nullptr)) {
        return true;
    }
    ::CloseHandle(dir.h);
    dir.h = INVALID_HANDLE_VALUE;
    ::RemoveDirectoryW(link.c_str());
    return false;
}

}  // namespace zemla::test

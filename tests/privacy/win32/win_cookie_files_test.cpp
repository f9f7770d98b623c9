// The cookie folder's safety checks against real folders of the test's own.
#include <gtest/gtest.h>
#include <windows.h>
#include <winioctl.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <vector>

#include "platform/win32/wide.h"
#include "privacy/win32/win_cookie_files.h"

namespace zemla::test {
namespace {

namespace fs = std::filesystem;

// A junction (a mount point) from `link` to `target`, made the way mklink /J
// makes one. False when the file system will not have it.
bool MakeJunction(const fs::path& link, const fs::path& target) {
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
    word(4, 8 + pathBytes);                                    // data length
    word(8, 0);                                                // substitute name offset
    word(10, substitute.size() * sizeof(wchar_t));             // and length
    word(12, (substitute.size() + 1) * sizeof(wchar_t));       // print name offset
    word(14, print.size() * sizeof(wchar_t));                  // and length
    std::memcpy(buffer.data() + 16, substitute.c_str(), (substitute.size() + 1) * sizeof(wchar_t));
    std::memcpy(buffer.data() + 16 + (substitute.size() + 1) * sizeof(wchar_t), print.c_str(),
                (print.size() + 1) * sizeof(wchar_t));
    DWORD returned = 0;
    return ::DeviceIoControl(dir.h, FSCTL_SET_REPARSE_POINT, buffer.data(), static_cast<DWORD>(buffer.size()),
                             nullptr, 0, &returned, nullptr) != FALSE;
}

TEST(WinCookieFilesTest, OnlyARealFolderQualifies) {
    wchar_t temp[MAX_PATH];
    ::GetTempPathW(MAX_PATH, temp);
    const fs::path base = fs::path(temp) / L"zemla-folder-table";
    fs::remove_all(base);
    fs::create_directories(base / L"Cookies");
    fs::create_directories(base / L"Target");
    std::ofstream(base / L"a-file.txt") << "x";
    const bool junction = MakeJunction(base / L"Junction", base / L"Target");

    win::WinCookieFiles files;
    const std::string root = win::Narrow(base.wstring());
    struct Case {
        std::string path;
        const char* problem;  // how the notice begins; empty: usable
    };
    std::vector<Case> cases = {
        {"", "No cookie folder"},
        {"C:\\", "The cookie folder is a whole drive"},
        {"Cookies", "The cookie folder is not a full path"},
        {root + "\\a-file.txt", "The cookie folder is not a folder"},
        {root + "\\Gone", "The cookie folder does not exist"},
        {root + "\\Cookies", ""},
    };
    if (junction) cases.push_back({root + "\\Junction", "The cookie folder is a link"});
    for (const auto& c : cases) {
        const std::string problem = CookieFolderProblem(c.path, files);
        EXPECT_EQ(problem.substr(0, std::string(c.problem).size()), c.problem) << c.path << ": " << problem;
        EXPECT_EQ(problem.empty(), !*c.problem) << c.path;
    }
    // Wine's cmd has no mklink /J, and its file system may refuse a mount
    // point: then the junction row is covered by the native table alone.
    if (!junction) std::printf("note: no junction could be made here; its row was not run\n");
    fs::remove_all(base);
}

}  // namespace
}  // namespace zemla::test

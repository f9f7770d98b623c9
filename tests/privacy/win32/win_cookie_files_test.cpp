// The cookie folder's checks against real folders of the test's own: the
// text first, then what the file system resolves the folder to. Paths the
// text refuses are never handed to the file system.
#include <gtest/gtest.h>
#include <windows.h>

#include <filesystem>
#include <fstream>
#include <vector>

#include "platform/win32/wide.h"
#include "privacy/win32/win_cookie_files.h"
#include "win_junction.h"

namespace zemla::test {
namespace {

namespace fs = std::filesystem;

// An empty folder of the test's own under the temporary folder.
fs::path FreshFolder(const wchar_t* name) {
    wchar_t temp[MAX_PATH];
    ::GetTempPathW(MAX_PATH, temp);
    const fs::path base = fs::path(temp) / name;
    fs::remove_all(base);
    return base;
}

TEST(WinCookieFilesTest, OnlyAFolderBelowARootQualifiesByItsFinalPath) {
    const fs::path base = FreshFolder(L"zemla-folder-table");
    fs::create_directories(base / L"Cookies");
    fs::create_directories(base / L"Target" / L"Inner");
    std::ofstream(base / L"a-file.txt") << "x";
    const bool junction = MakeJunction(base / L"Junction", base / L"Target");

    win::WinCookieFiles files;
    const std::string root = win::Narrow(base.wstring());
    struct Case {
        std::string path;
        const char* problem;  // how the notice begins; empty: usable
        bool resolved;        // whether the file system was asked at all
    };
    std::vector<Case> cases = {
        {"", "No cookie folder", false},
        {"C:\\", "The cookie folder is a whole drive", false},
        {"Cookies", "The cookie folder is not a full path", false},
        {"\\\\?\\GLOBALROOT\\Device\\HarddiskVolume2\\", "The cookie folder is a device path", false},
        {"\\\\?\\UNC\\server\\share\\", "The cookie folder is a device path", false},
        {"\\\\?\\" + root + "\\Cookies", "The cookie folder is a device path", false},
        {root + "\\a-file.txt", "The cookie folder is not a folder", true},
        {root + "\\Gone", "The cookie folder does not exist", true},
        {root + "\\Cookies", "", true},
    };
    if (junction) {
        cases.push_back({root + "\\Junction", "The cookie folder is a link", true});
        cases.push_back({root + "\\Junction\\Inner", "", true});
    }
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        std::string problem = CookieFolderTextProblem(c.path);
        EXPECT_EQ(problem.empty(), c.resolved);
        if (problem.empty()) problem = CookieFolderProblem(c.path, files.Resolve(c.path));
        EXPECT_EQ(problem.substr(0, std::string(c.problem).size()), c.problem) << problem;
        EXPECT_EQ(problem.empty(), !*c.problem);
    }
    // Through a junction the folder is where the junction leads.
    if (junction) {
        const std::string final = files.Resolve(root + "\\Junction\\Inner").finalPath;
        EXPECT_NE(final.find("\\Target\\Inner"), std::string::npos) << final;
    } else {
        std::printf("note: no junction could be made here; its rows were not run\n");
    }
    fs::remove_all(base);
}

// Deletions open each file relative to the folder checked at the first of
// them, which is held meanwhile: it cannot be renamed away (and something
// else put at its path) between one file and the next, and is free again
// once they are done.
TEST(WinCookieFilesTest, TheFolderIsHeldFromTheFirstDeletionUntilReleased) {
    const fs::path base = FreshFolder(L"zemla-folder-held");
    fs::create_directories(base / L"Cookies");
    for (const wchar_t* name : {L"a.txt", L"b.txt"}) std::ofstream(base / L"Cookies" / name) << "x";
    const std::wstring cookies = (base / L"Cookies").wstring(), moved = (base / L"Moved").wstring();

    win::WinCookieFiles files;
    const std::string folder = files.Resolve(win::Narrow(cookies)).finalPath;
    ASSERT_FALSE(folder.empty());
    EXPECT_EQ(files.Delete(folder, "a.txt"), DeleteOutcome::Deleted);
    EXPECT_FALSE(fs::exists(base / L"Cookies" / L"a.txt"));
    EXPECT_FALSE(::MoveFileW(cookies.c_str(), moved.c_str())) << "renamed while held";
    EXPECT_EQ(files.Delete(folder, "b.txt"), DeleteOutcome::Deleted);
    files.Release();
    EXPECT_TRUE(::MoveFileW(cookies.c_str(), moved.c_str())) << ::GetLastError();
    // The path now names nothing: the next deletion finds no folder there.
    std::ofstream(base / L"Moved" / L"c.txt") << "x";
    EXPECT_EQ(files.Delete(folder, "c.txt"), DeleteOutcome::Failed);
    EXPECT_TRUE(fs::exists(base / L"Moved" / L"c.txt"));
    fs::remove_all(base);
}

}  // namespace
}  // namespace zemla::test

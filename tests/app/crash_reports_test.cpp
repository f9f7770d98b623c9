// The crash folder is kept to its newest reports, and never reaches past
// itself: a folder replaced by a link, a link higher up, a report that is a
// link, all leave what they lead to alone. Real links on the host's file
// system, through the file port's std::filesystem stand-in.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "app/crash_reports.h"
#include "std_cookie_files.h"

namespace zemla::test {
namespace {

namespace fs = std::filesystem;

TEST(CrashReportNamesTest, OnlyTheProgramsOwnReportsCount) {
    const struct {
        const char* name;
        bool report;
        bool cutShort;
    } cases[] = {
        {"zemla-20260101-000000-000-1.dmp", true, false},
        {"zemla-20260101-000000-000-1.dmp.part", false, true},
        {"zemla-.dmp", false, false},
        {"other-20260101.dmp", false, false},
        {"zemla-20260101.txt", false, false},
        {"zemla-20260101.dmp.bak", false, false},
        {".part", false, false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(IsCrashReportName(c.name), c.report) << c.name;
        EXPECT_EQ(IsCutShortReportName(c.name), c.cutShort) << c.name;
    }
}

class CrashReportsTest : public ::testing::Test {
protected:
    void SetUp() override {
        fs::remove_all(driveC);
        fs::create_directories(home);
        fs::create_directories(elsewhere);
    }
    void TearDown() override { fs::remove_all(driveC); }
    static void Touch(const fs::path& p) { std::ofstream(p) << "MDMP"; }
    static void Reports(const fs::path& dir, int n) {
        for (int i = 1; i <= n; ++i) Touch(dir / ("zemla-2020010" + std::to_string(i) + "-000000-000-1.dmp"));
    }
    static std::vector<std::string> Names(const fs::path& dir) {
        std::vector<std::string> names;
        for (const auto& entry : fs::directory_iterator(dir)) names.push_back(entry.path().filename().string());
        std::sort(names.begin(), names.end());
        return names;
    }

    fs::path driveC = fs::temp_directory_path() /
                      ("zemla-crash-drive-" +
                       std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
    fs::path home = driveC / "Local" / "Zemla Pop-Ups";
    fs::path crashes = home / "Crashes";
    fs::path elsewhere = driveC / "Elsewhere";
    const std::string folder = "C:\\Local\\Zemla Pop-Ups\\Crashes";
    StdCookieFiles files{driveC};
};

TEST_F(CrashReportsTest, TheNewestFiveStayAndReportsCutShortGo) {
    fs::create_directories(crashes);
    Reports(crashes, 7);
    Touch(crashes / "zemla-20200109-000000-000-1.dmp.part");
    Touch(crashes / "notes.txt");
    EXPECT_EQ(PruneCrashReports(files, folder, kCrashReportsKept), 3u);
    EXPECT_EQ(Names(crashes),
              (std::vector<std::string>{"notes.txt", "zemla-20200103-000000-000-1.dmp",
                                        "zemla-20200104-000000-000-1.dmp", "zemla-20200105-000000-000-1.dmp",
                                        "zemla-20200106-000000-000-1.dmp", "zemla-20200107-000000-000-1.dmp"}));
    EXPECT_EQ(PruneCrashReports(files, folder, kCrashReportsKept), 0u) << "nothing more to do";
    fs::remove_all(crashes);
    EXPECT_EQ(CheckCrashFolder(files, folder), CrashFolderUse::Missing);
    EXPECT_EQ(PruneCrashReports(files, folder, kCrashReportsKept), 0u);
}

// Each way a link can send the deletion elsewhere; what it leads to keeps
// all seven reports.
TEST_F(CrashReportsTest, NothingALinkLeadsToIsDeleted) {
    const struct {
        const char* name;
        void (*plant)(const fs::path& crashes, const fs::path& elsewhere);
        const char* left;  // relative to `elsewhere`: where the seven are
    } cases[] = {
        {"the crash folder is a link",
         [](const fs::path& c, const fs::path& e) { fs::create_directory_symlink(e, c); }, ""},
        {"the program's folder above it is a link",
         [](const fs::path& c, const fs::path& e) {
             fs::create_directories(e / "Crashes");
             fs::remove_all(c.parent_path());
             fs::create_directory_symlink(e, c.parent_path());
         },
         "Crashes"},
        {"the crash folder is a file", [](const fs::path& c, const fs::path&) { Touch(c); }, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove_all(driveC);
        fs::create_directories(home);
        fs::create_directories(elsewhere);
        c.plant(crashes, elsewhere);
        Reports(elsewhere / c.left, 7);
        EXPECT_EQ(CheckCrashFolder(files, folder), CrashFolderUse::Refused);
        EXPECT_EQ(PruneCrashReports(files, folder, kCrashReportsKept), 0u);
        EXPECT_EQ(Names(elsewhere / c.left).size(), 7u);
    }
}

TEST_F(CrashReportsTest, AReportThatIsALinkIsNotFollowed) {
    fs::create_directories(crashes);
    Reports(elsewhere, 7);
    // Older by name than every real one: the first to go, were it followed.
    for (int i = 1; i <= 7; ++i) {
        const std::string name = "zemla-2020010" + std::to_string(i) + "-000000-000-1.dmp";
        fs::create_symlink(elsewhere / name, crashes / ("zemla-2019010" + std::to_string(i) + "-000000-000-1.dmp"));
    }
    Reports(crashes, 6);
    EXPECT_EQ(PruneCrashReports(files, folder, kCrashReportsKept), 1u);
    EXPECT_EQ(Names(elsewhere).size(), 7u);
}

}  // namespace
}  // namespace zemla::test

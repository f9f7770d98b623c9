// A crash never leaves the user silently unprotected: the tests' copy of the
// program (the same sources, with a switch that crashes it) crashes, leaves
// a report, and its next start says so once, beside the tray icon.
#include <gtest/gtest.h>
#include <windows.h>
#include <shlobj.h>

#include <fstream>
#include <string>
#include <vector>

#include "app/crash_report.h"
#include "app_probe.h"
#include "program_process.h"

namespace zemla::test {
namespace {

std::vector<std::wstring> Reports(const std::wstring& folder) {
    std::vector<std::wstring> names;
    WIN32_FIND_DATAW found{};
    const HANDLE search = ::FindFirstFileW((folder + L"\\zemla-*.dmp").c_str(), &found);
    if (search == INVALID_HANDLE_VALUE) return names;
    do names.emplace_back(found.cFileName);
    while (::FindNextFileW(search, &found));
    ::FindClose(search);
    std::sort(names.begin(), names.end());
    return names;
}

std::string FirstBytes(const std::wstring& path, std::size_t n) {
    std::ifstream in(path.c_str(), std::ios::binary);
    std::string bytes(n, '\0');
    in.read(bytes.data(), static_cast<std::streamsize>(n));
    return bytes.substr(0, static_cast<std::size_t>(in.gcount()));
}

// The program's lines until its tray icon has its tooltip, and a moment
// more for whatever follows the start.
std::vector<std::string> NotifyLines(ProgramProcess& program) {
    std::vector<std::string> lines;
    bool started = false;
    while (const auto line = program.Child().Line(started ? 1500 : 20000)) {
        lines.push_back(*line);
        started = started || line->rfind("notify 1 ", 0) == 0;
    }
    return lines;
}

int Balloons(const std::vector<std::string>& lines, std::string* text = nullptr) {
    int n = 0;
    for (const auto& line : lines) {
        if (line.rfind("notify 1 16 ", 0) != 0) continue;
        ++n;
        if (text) *text = line.substr(12);
    }
    return n;
}

class CrashReportTest : public ::testing::Test {
protected:
    void SetUp() override {
        NoCrashDialog();
        CleanProgramRegistry();
        folder_ = win::CrashFolder();
        ASSERT_FALSE(folder_.empty());
        for (const auto& name : Reports(folder_)) ::DeleteFileW((folder_ + L"\\" + name).c_str());
    }
    void TearDown() override { CleanProgramRegistry(); }
    std::wstring Program() const { return TestFolder() + L"\\zemla_crash_switch.exe"; }
    std::wstring folder_;
};

TEST_F(CrashReportTest, ACrashLeavesAReportAndTheNextStartSaysSoOnce) {
    // Six reports of earlier crashes: the last five are kept.
    ::SHCreateDirectoryExW(nullptr, folder_.c_str(), nullptr);
    for (int i = 1; i <= 6; ++i) {
        std::ofstream((folder_ + L"\\zemla-2020010" + std::to_wstring(i) + L"-000000-000-1.dmp").c_str()) << "old";
    }
    {
        ProgramProcess crashing(Program(), L"/crash");
        ASSERT_TRUE(crashing.Main()) << "started";
        // Writing the report and Wine's debugger take a while.
        EXPECT_TRUE(PumpUntil([&] { return !crashing.Running(); }, 120000)) << "the crash ended it";
    }
    const auto reports = Reports(folder_);
    ASSERT_EQ(reports.size(), win::kCrashReportsKept) << "the last five";
    EXPECT_EQ(reports.front(), L"zemla-20200103-000000-000-1.dmp") << "the oldest went";
    EXPECT_EQ(FirstBytes(folder_ + L"\\" + reports.back(), 4), "MDMP") << "a minidump";

    // The next start: once, beside the icon, where the report is.
    {
        ProgramProcess again(Program());
        const auto lines = NotifyLines(again);
        std::string text;
        EXPECT_EQ(Balloons(lines, &text), 1);
        EXPECT_EQ(text.substr(0, text.find('|')), win::kCrashNoticeTitle);
        EXPECT_NE(text.find(win::CrashNoticeText(folder_)), std::string::npos) << text;
        EXPECT_TRUE(again.Running());
        EXPECT_EQ(again.EndPolitely(), std::optional<DWORD>(0));
    }
    // And never again for the same crash.
    {
        ProgramProcess later(Program());
        EXPECT_EQ(Balloons(NotifyLines(later)), 0);
        EXPECT_EQ(later.EndPolitely(), std::optional<DWORD>(0));
    }
}

TEST_F(CrashReportTest, AStartAfterAPoliteEndSaysNothing) {
    {
        ProgramProcess first(Program());
        ASSERT_TRUE(first.Main());
        EXPECT_EQ(first.EndPolitely(), std::optional<DWORD>(0));
    }
    ProgramProcess second(Program());
    EXPECT_EQ(Balloons(NotifyLines(second)), 0);
    EXPECT_TRUE(Reports(folder_).empty());
    EXPECT_EQ(second.EndPolitely(), std::optional<DWORD>(0));
}

TEST_F(CrashReportTest, TheShippedProgramHasNoCrashSwitch) {
    ProgramProcess shipped(TestFolder() + L"\\..\\zemla.exe", L"/crash");
    ASSERT_TRUE(shipped.Main());
    ASSERT_TRUE(PumpUntil([&] { return ::IsWindowVisible(shipped.Main()); }, 20000));
    Pump(1500);
    EXPECT_TRUE(shipped.Running());
    EXPECT_EQ(shipped.EndPolitely(), std::optional<DWORD>(0));
    EXPECT_TRUE(Reports(folder_).empty());
}

}  // namespace
}  // namespace zemla::test

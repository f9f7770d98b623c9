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
#include "../privacy/win32/win_junction.h"
#include "platform/win32/wide.h"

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

// A report's name for a crash `minutesAgo` minutes ago.
std::wstring ReportNameAgo(int minutesAgo) {
    FILETIME now{};
    ::GetSystemTimeAsFileTime(&now);
    ULARGE_INTEGER t{};
    t.LowPart = now.dwLowDateTime;
    t.HighPart = now.dwHighDateTime;
    t.QuadPart -= static_cast<ULONGLONG>(minutesAgo) * 60 * 10000000;
    const FILETIME then{t.LowPart, t.HighPart};
    SYSTEMTIME s{};
    ::FileTimeToSystemTime(&then, &s);
    wchar_t name[64];
    std::swprintf(name, 64, L"zemla-%04u%02u%02u-%02u%02u%02u-000-1.dmp", s.wYear, s.wMonth, s.wDay, s.wHour,
                  s.wMinute, s.wSecond);
    return name;
}

void RemoveAll(const std::wstring& folder, const wchar_t* pattern) {
    WIN32_FIND_DATAW found{};
    const HANDLE search = ::FindFirstFileW((folder + L"\\" + pattern).c_str(), &found);
    if (search == INVALID_HANDLE_VALUE) return;
    do ::DeleteFileW((folder + L"\\" + found.cFileName).c_str());
    while (::FindNextFileW(search, &found));
    ::FindClose(search);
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
        elsewhere_ = folder_.substr(0, folder_.find_last_of(L'\\')) + L"\\Elsewhere";
        Clean();
    }
    void TearDown() override {
        Clean();
        CleanProgramRegistry();
    }
    void Clean() {
        // A link left there: only the link goes.
        if (::GetFileAttributesW(folder_.c_str()) & FILE_ATTRIBUTE_REPARSE_POINT) ::RemoveDirectoryW(folder_.c_str());
        RemoveAll(folder_, L"zemla-*");
        RemoveAll(elsewhere_, L"zemla-*");
    }
    std::wstring Program() const { return TestFolder() + L"\\zemla_crash_switch.exe"; }
    // Started with `how`, and ended by it.
    void CrashWith(const std::wstring& how) {
        ProgramProcess crashing(Program(), how);
        ASSERT_TRUE(crashing.Main()) << "started";
        // Writing the report and Wine's debugger take a while.
        EXPECT_TRUE(PumpUntil([&] { return !crashing.Running(); }, 120000)) << "the crash ended it";
        DWORD code = 0;
        ::GetExitCodeProcess(crashing.Child().Process(), &code);
        EXPECT_NE(code, 99u) << "it went on after that way of dying";
    }
    std::wstring folder_, elsewhere_;
};

TEST_F(CrashReportTest, ACrashLeavesAReportAndTheNextStartSaysSoOnce) {
    // Six reports of earlier crashes: the last five are kept.
    ::SHCreateDirectoryExW(nullptr, folder_.c_str(), nullptr);
    for (int i = 1; i <= 6; ++i) {
        std::ofstream((folder_ + L"\\zemla-2020010" + std::to_wstring(i) + L"-000000-000-1.dmp").c_str()) << "old";
    }
    CrashWith(L"/crash");
    const auto reports = Reports(folder_);
    ASSERT_EQ(reports.size(), 7u) << "nothing deleted while the process failed";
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
    // Which tidied the folder: the last five kept.
    const auto kept = Reports(folder_);
    ASSERT_EQ(kept.size(), win::kCrashReportsKept);
    EXPECT_EQ(kept.front(), L"zemla-20200103-000000-000-1.dmp") << "the oldest went";
    // And never again for the same crash.
    {
        ProgramProcess later(Program());
        EXPECT_EQ(Balloons(NotifyLines(later)), 0);
        EXPECT_EQ(later.EndPolitely(), std::optional<DWORD>(0));
    }
}

// Every way a C or C++ program dies leaves the same report. (An invalid
// argument to the C runtime is no death under Wine, whose runtime only logs
// it: that way is left out here.)
class CrashKindTest : public CrashReportTest, public ::testing::WithParamInterface<const wchar_t*> {};

TEST_P(CrashKindTest, EachWayOfDyingLeavesAReport) {
    CrashWith(std::wstring(L"/crash=") + GetParam());
    const auto reports = Reports(folder_);
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_EQ(FirstBytes(folder_ + L"\\" + reports.front(), 4), "MDMP");
}

INSTANTIATE_TEST_SUITE_P(Deaths, CrashKindTest,
                         ::testing::Values(L"fault", L"throw", L"abort", L"purecall", L"overflow"),
                         [](const auto& info) { return win::Narrow(info.param); });

TEST_F(CrashReportTest, TwoThreadsFailingTogetherWriteOneReport) {
    CrashWith(L"/crash=twice");
    const auto reports = Reports(folder_);
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_EQ(FirstBytes(folder_ + L"\\" + reports.front(), 4), "MDMP");
    WIN32_FIND_DATAW found{};
    const HANDLE part = ::FindFirstFileW((folder_ + L"\\*.part").c_str(), &found);
    EXPECT_EQ(part, INVALID_HANDLE_VALUE) << "no report cut short";
    if (part != INVALID_HANDLE_VALUE) ::FindClose(part);
}

// Three crashes within the last hour: the program no longer asks to be
// started again, and the notice after the fourth says why it was not.
TEST_F(CrashReportTest, AFourthCrashWithinTheHourIsNotStartedAgain) {
    ::SHCreateDirectoryExW(nullptr, folder_.c_str(), nullptr);
    for (const int minutes : {50, 30, 10}) std::ofstream((folder_ + L"\\" + ReportNameAgo(minutes)).c_str()) << "old";
    CrashWith(L"/crash");
    ASSERT_EQ(Reports(folder_).size(), 4u);
    DWORD restart = 1, size = sizeof restart;
    EXPECT_EQ(::RegGetValueW(HKEY_CURRENT_USER, L"Software\\Zemla Pop-Ups", L"CrashRestart", RRF_RT_REG_DWORD,
                             nullptr, &restart, &size),
              ERROR_SUCCESS);
    EXPECT_EQ(restart, 0u) << "it had not asked to be started again";

    ProgramProcess again(Program());
    std::string text;
    EXPECT_EQ(Balloons(NotifyLines(again), &text), 1);
    EXPECT_NE(text.find("was not started again"), std::string::npos) << text;
    EXPECT_EQ(again.EndPolitely(), std::optional<DWORD>(0));
}

// The crash folder replaced by a junction: what it leads to is neither
// tidied nor written to.
TEST_F(CrashReportTest, ACrashFolderThatIsALinkIsLeftAlone) {
    ::SHCreateDirectoryExW(nullptr, elsewhere_.c_str(), nullptr);
    for (int i = 1; i <= 7; ++i) {
        std::ofstream((elsewhere_ + L"\\zemla-2020010" + std::to_wstring(i) + L"-000000-000-1.dmp").c_str()) << "old";
    }
    ::RemoveDirectoryW(folder_.c_str());
    if (!MakeJunction(folder_, elsewhere_)) GTEST_SKIP() << "no junction could be made here";
    CrashWith(L"/crash");
    {
        ProgramProcess again(Program());
        (void)NotifyLines(again);
        EXPECT_EQ(again.EndPolitely(), std::optional<DWORD>(0));
    }
    EXPECT_EQ(Reports(elsewhere_).size(), 7u);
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

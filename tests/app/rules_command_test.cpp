// "zemla.exe /export FILE" and "/import FILE" as a script runs them: the real
// program in a process of its own, its error stream sent to a file.
#include <gtest/gtest.h>
#include <windows.h>

#include <optional>
#include <string>

#include "app_probe.h"
#include "cross_process.h"
#include "platform/win32/unique_handle.h"
#include "platform/win32/wide.h"
#include "platform/win32/win_clock.h"
#include "store/rules_file.h"
#include "store/site_store.h"
#include "store/win32/win_registry.h"
#include "win_test_support.h"

namespace zemla::test {
namespace {

std::wstring TempFolder() {
    wchar_t temp[MAX_PATH];
    ::GetTempPathW(MAX_PATH, temp);
    return temp;
}

std::string ReadAll(const std::wstring& path) {
    std::string text;
    const win::UniqueKernelHandle file = win::OwnFileHandle(::CreateFileW(
        path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0, nullptr));
    if (!file) return text;
    char buffer[4096];
    DWORD got = 0;
    while (::ReadFile(file.get(), buffer, sizeof buffer, &got, nullptr) && got > 0) text.append(buffer, got);
    return text;
}

void WriteAll(const std::wstring& path, const std::string& text) {
    const win::UniqueKernelHandle file =
        win::OwnFileHandle(::CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr));
    DWORD wrote = 0;
    ::WriteFile(file.get(), text.data(), static_cast<DWORD>(text.size()), &wrote, nullptr);
}

struct Finished {
    std::optional<DWORD> exitCode;  // nothing: still running after the wait
    std::string out, error;
};

// The program with `arguments`, its output and error streams sent to files
// as "1>out 2>err" would, waited for.
Finished RunProgram(const std::wstring& arguments) {
    const std::wstring program = TestFolder() + L"\\..\\zemla.exe";
    const std::wstring outPath = TempFolder() + L"zemla-command-out.txt";
    const std::wstring errorPath = TempFolder() + L"zemla-command-error.txt";
    Finished finished;
    {
        SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
        const win::UniqueKernelHandle out = win::OwnFileHandle(
            ::CreateFileW(outPath.c_str(), GENERIC_WRITE, FILE_SHARE_READ, &inherit, CREATE_ALWAYS, 0, nullptr));
        const win::UniqueKernelHandle error = win::OwnFileHandle(
            ::CreateFileW(errorPath.c_str(), GENERIC_WRITE, FILE_SHARE_READ, &inherit, CREATE_ALWAYS, 0, nullptr));
        STARTUPINFOW startup{};
        startup.cb = sizeof startup;
        startup.dwFlags = STARTF_USESTDHANDLES;
        startup.hStdOutput = out.get();
        startup.hStdError = error.get();
        std::wstring command = L"\"" + program + L"\" " + arguments;
        PROCESS_INFORMATION info{};
        if (!::CreateProcessW(program.c_str(), command.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr,
                              &startup, &info)) {
            ADD_FAILURE() << "not started";
            return finished;
        }
        const win::UniqueKernelHandle process(info.hProcess), thread(info.hThread);
        if (::WaitForSingleObject(info.hProcess, 20000) == WAIT_OBJECT_0) {
            DWORD code = 0;
            ::GetExitCodeProcess(info.hProcess, &code);
            finished.exitCode = code;
        } else {
            ::TerminateProcess(info.hProcess, 99);
        }
    }
    finished.out = ReadAll(outPath);
    finished.error = ReadAll(errorPath);
    ::DeleteFileW(outPath.c_str());
    ::DeleteFileW(errorPath.c_str());
    return finished;
}

class RulesCommandTest : public ::testing::Test {
protected:
    void SetUp() override {
        CleanProgramRegistry();
        file_ = TempFolder() + L"zemla-command-rules.txt";
        ::DeleteFileW(file_.c_str());
    }
    void TearDown() override {
        ::DeleteFileW(file_.c_str());
        CleanProgramRegistry();
    }
    void Seed() {
        store_.RememberRule("http://allowed.example/", BlockStatus::Allow);
        store_.RememberRule("http://blocked.example/?a=1", BlockStatus::Block);
        store_.RememberSiteRule("shop.example", BlockStatus::Block);
        store_.RememberProgramRule("c:\\program files\\reports\\reports.exe", BlockStatus::Allow);
    }
    static void ClearRules() {
        for (const wchar_t* key : {L"Software\\Fendrel", L"Software\\Zemla Pop-Ups\\Sites",
                                   L"Software\\Zemla Pop-Ups\\Programs"}) {
            ::RegDeleteTreeW(HKEY_CURRENT_USER, key);
        }
    }
    std::wstring Quoted(const std::wstring& path) { return L"\"" + path + L"\""; }

    win::WinRegistry registry_;
    win::WinClock clock_;
    RegistryAccess access_{registry_, clock_};
    SiteStore store_{access_};
    std::wstring file_;
};

TEST_F(RulesCommandTest, ExportThenImportGiveBackEveryRuleWithNoWindowAndExitCodeZero) {
    Seed();
    const std::vector<PortableRule> rules = UserRules(store_);
    ASSERT_EQ(rules.size(), 4u);
    const Finished exported = RunProgram(L"/export " + Quoted(file_));
    EXPECT_EQ(exported.exitCode, std::optional<DWORD>(0));
    EXPECT_EQ(exported.error, "");
    EXPECT_EQ(exported.out, "4 rules exported to " + win::Narrow(file_) + "\r\n");
    EXPECT_EQ(ReadAll(file_), FormatRulesFile(rules));

    ClearRules();
    const Finished imported = RunProgram(L"/IMPORT " + Quoted(file_));
    EXPECT_EQ(imported.exitCode, std::optional<DWORD>(0));
    EXPECT_EQ(imported.error, "");
    EXPECT_EQ(imported.out,
              "4 rules to add, 0 to change\r\n"
              "Pop-ups to be allowed:\r\n    the page http://allowed.example/\r\n"
              "    every page shown in the program c:\\program files\\reports\\reports.exe\r\n");
    EXPECT_EQ(UserRules(store_), rules);
}

TEST_F(RulesCommandTest, WhatFailsEndsWithANonZeroCodeAndTheReasonOnTheErrorStream) {
    const std::wstring folder = TempFolder();
    WriteAll(folder + L"zemla-command-page.htm", "<html>\n");
    const struct {
        const char* name;
        std::wstring arguments;
        bool userRulesOff;
        DWORD exitCode;
        std::string error;  // the start of the error stream
    } cases[] = {
        {"no such file", L"/import " + Quoted(folder + L"zemla-no-such-file.txt"), false, 1,
         "zemla: " + win::Narrow(folder) + "zemla-no-such-file.txt could not be read: "},
        {"not a rules file", L"/import " + Quoted(folder + L"zemla-command-page.htm"), false, 1,
         "zemla: nothing was imported: " + win::Narrow(folder) + "zemla-command-page.htm is not a rules file"},
        {"the user's rules locked", L"/import " + Quoted(folder + L"zemla-command-page.htm"), true, 1,
         "zemla: your organisation has turned rules of your own off: none can be imported\r\n"},
        {"a folder that is not there", L"/export " + Quoted(folder + L"zemla-no-such-folder\\rules.txt"), false, 1,
         "zemla: the rules could not be exported to " + win::Narrow(folder) + "zemla-no-such-folder\\rules.txt: "},
        {"no file named", L"/export", false, 2, "zemla: usage: zemla.exe /export FILE\r\n"},
        {"two files named", L"/import a.txt b.txt", false, 2, "zemla: usage: zemla.exe /import FILE\r\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        CleanProgramRegistry();
        if (c.userRulesOff) {
            const DWORD off = 0;
            ::RegSetKeyValueW(HKEY_CURRENT_USER, L"Software\\Policies\\Fendrel\\Zemla Pop-Ups", L"AllowUserRules",
                              REG_DWORD, &off, sizeof off);
        }
        const Finished finished = RunProgram(c.arguments);
        EXPECT_EQ(finished.exitCode, std::optional<DWORD>(c.exitCode));
        EXPECT_EQ(finished.error.substr(0, c.error.size()), c.error) << finished.error;
        EXPECT_EQ(finished.out, "");
    }
    ::DeleteFileW((folder + L"zemla-command-page.htm").c_str());
}

TEST_F(RulesCommandTest, ARunningCopyIsLeftRunningAndTheImportIsNotHandedToIt) {
    ChildProcess running(TestFolder() + L"\\..\\zemla.exe");
    ASSERT_TRUE(running.Started());
    const DWORD id = ::GetProcessId(running.Process());
    ASSERT_TRUE(PumpUntil([&] { return !MainWindowsOf(id).empty(); }, 20000));
    WriteAll(file_, std::string(kRulesFileHeader) + "\nblock\tsite\tads.example\nallow\tpage\thttp://a.example/\n");

    const Finished imported = RunProgram(L"/import " + Quoted(file_));
    EXPECT_EQ(imported.exitCode, std::optional<DWORD>(0));
    EXPECT_EQ(imported.error, "");
    EXPECT_EQ(store_.ReadSiteRule("ads.example"), "002");
    EXPECT_EQ(store_.ReadRule("http://a.example/"), "001");
    const Finished exported = RunProgram(L"/export " + Quoted(file_));
    EXPECT_EQ(exported.exitCode, std::optional<DWORD>(0));
    EXPECT_EQ(ReadAll(file_), FormatRulesFile(UserRules(store_)));

    EXPECT_FALSE(running.Finish(0)) << "still running";
    EXPECT_EQ(MainWindowsOf(0).size(), 1u) << "one main window: the running copy's, not shown anew";
    running.Kill();
}

}  // namespace
}  // namespace zemla::test

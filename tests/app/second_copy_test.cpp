// One running copy per user session: the real program started twice.
#include <gtest/gtest.h>
#include <windows.h>

#include <vector>

#include "app_fixture.h"
#include "cross_process.h"

namespace zemla::test {
namespace {

std::vector<HWND> MainWindowsOf(DWORD process) {
    struct Search {
        DWORD process;
        std::vector<HWND> found;
    } search{process, {}};
    ::EnumWindows(
        [](HWND w, LPARAM p) -> BOOL {
            auto& s = *reinterpret_cast<Search*>(p);
            wchar_t cls[64] = {};
            ::GetClassNameW(w, cls, 64);
            DWORD owner = 0;
            ::GetWindowThreadProcessId(w, &owner);
            if (std::wstring(cls) == L"ZemlaMain" && (s.process == 0 || owner == s.process)) s.found.push_back(w);
            return TRUE;
        },
        reinterpret_cast<LPARAM>(&search));
    return search.found;
}

TEST(SecondCopyTest, ShowsTheFirstCopysWindowAndEnds) {
    CleanProgramRegistry();
    const std::wstring program = TestFolder() + L"\\..\\zemla.exe";
    ChildProcess first(program);
    ASSERT_TRUE(first.Started());
    const DWORD firstId = ::GetProcessId(first.Process());
    HWND main = nullptr;
    ASSERT_TRUE(PumpUntil(
        [&] {
            const auto found = MainWindowsOf(firstId);
            main = found.empty() ? nullptr : found.front();
            return main && ::IsWindowVisible(main);
        },
        20000));
    // Minimized to the tray: the window is hidden.
    ::PostMessageW(main, WM_SYSCOMMAND, SC_MINIMIZE, 0);
    ASSERT_TRUE(PumpUntil([&] { return !::IsWindowVisible(main); }, 10000));

    ChildProcess second(program);
    ASSERT_TRUE(second.Started());
    EXPECT_EQ(second.Finish(20000), std::optional<DWORD>(0)) << "the second copy ends at once";
    EXPECT_TRUE(PumpUntil([&] { return ::IsWindowVisible(main) && !::IsIconic(main); }, 10000))
        << "the first copy's window is shown, restored";
    EXPECT_EQ(MainWindowsOf(0).size(), 1u) << "one main window, one tray icon";
    first.Kill();
    CleanProgramRegistry();
}

// What the uninstaller does before it removes the files.
TEST(SecondCopyTest, TheExitMessageEndsTheRunningCopyWithoutAQuestion) {
    CleanProgramRegistry();
    ChildProcess running(TestFolder() + L"\\..\\zemla.exe");
    ASSERT_TRUE(running.Started());
    HWND main = nullptr;
    ASSERT_TRUE(PumpUntil(
        [&] {
            const auto found = MainWindowsOf(::GetProcessId(running.Process()));
            main = found.empty() ? nullptr : found.front();
            return main != nullptr;
        },
        20000));
    DWORD_PTR ignored = 0;
    ::SendMessageTimeoutW(main, ::RegisterWindowMessageW(L"Zemla Pop-Ups: exit"), 0, 0, SMTO_ABORTIFHUNG,
                          5000, &ignored);
    EXPECT_EQ(running.Finish(10000), std::optional<DWORD>(0)) << "ended, with no box left waiting";
    CleanProgramRegistry();
}

}  // namespace
}  // namespace zemla::test

// One running copy per user session: the real program started twice.
#include <gtest/gtest.h>
#include <windows.h>

#include <aclapi.h>

#include <cstdint>
#include <vector>

#include "app/single_instance.h"
#include "app_fixture.h"
#include "cross_process.h"

namespace zemla::test {
namespace {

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

    // The mark is the user's alone: one entry, for this user, none
    // inherited.
    {
        const win::UniqueKernelHandle mark(::OpenFileMappingW(READ_CONTROL, FALSE, win::InstanceName().c_str()));
        ASSERT_TRUE(mark);
        PACL dacl = nullptr;
        PSECURITY_DESCRIPTOR raw = nullptr;
        ASSERT_EQ(::GetSecurityInfo(mark.get(), SE_KERNEL_OBJECT, DACL_SECURITY_INFORMATION, nullptr, nullptr,
                                    &dacl, nullptr, &raw),
                  static_cast<DWORD>(ERROR_SUCCESS));
        const win::UniqueHandle<PSECURITY_DESCRIPTOR, &::LocalFree> descriptor(raw);
        ASSERT_NE(dacl, nullptr) << "a null list lets everyone in";
        EXPECT_EQ(dacl->AceCount, 1);
        void* ace = nullptr;
        ASSERT_TRUE(::GetAce(dacl, 0, &ace));
        ASSERT_EQ(static_cast<ACE_HEADER*>(ace)->AceType, ACCESS_ALLOWED_ACE_TYPE);
        HANDLE token = nullptr;
        ASSERT_TRUE(::OpenProcessToken(::GetCurrentProcess(), TOKEN_QUERY, &token));
        const win::UniqueKernelHandle owned(token);
        std::vector<std::uint8_t> user(256);
        DWORD size = 0;
        ASSERT_TRUE(::GetTokenInformation(token, TokenUser, user.data(), static_cast<DWORD>(user.size()), &size));
        EXPECT_TRUE(::EqualSid(&static_cast<ACCESS_ALLOWED_ACE*>(ace)->SidStart,
                               reinterpret_cast<TOKEN_USER*>(user.data())->User.Sid));
    }

    ChildProcess second(program);
    ASSERT_TRUE(second.Started());
    EXPECT_EQ(second.Finish(20000), std::optional<DWORD>(0)) << "the second copy ends at once";
    EXPECT_TRUE(PumpUntil([&] { return ::IsWindowVisible(main) && !::IsIconic(main); }, 10000))
        << "the first copy's window is shown, restored";
    EXPECT_EQ(MainWindowsOf(0).size(), 1u) << "one main window, one tray icon";
    first.Kill();
    CleanProgramRegistry();
}

// Something else made the mark first and stored a window in it that is not
// this program's: the program starts all the same (after at most a few
// seconds), and a later start then finds and shows the copy that runs.
TEST(SecondCopyTest, AMarkHeldByAnotherProgramDoesNotKeepTheProgramFromStarting) {
    CleanProgramRegistry();
    const std::wstring program = TestFolder() + L"\\..\\zemla.exe";
    // A window of the main window's class, in this process. An earlier test
    // may have registered the program's own class here: this one belongs to
    // another module, as another program's would.
    WNDCLASSW cls{};
    cls.lpfnWndProc = ::DefWindowProcW;
    cls.hInstance = ::GetModuleHandleW(L"ole32.dll");
    cls.lpszClassName = L"ZemlaMain";
    ::RegisterClassW(&cls);
    const HWND decoy = ::CreateWindowW(L"ZemlaMain", L"ZEMLA Pop-Up Control", WS_OVERLAPPED, 0, 0, 10, 10,
                                       nullptr, nullptr, cls.hInstance, nullptr);
    ASSERT_NE(decoy, nullptr);
    struct Case {
        const char* name;
        HWND stored;
    };
    const Case cases[] = {
        {"a window of the main window's class in another program", decoy},
        {"a handle that names no window", reinterpret_cast<HWND>(std::uintptr_t{0x7ffe1234})},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Made with the default security, before the program starts.
        const win::UniqueKernelHandle squatter(::CreateFileMappingW(
            INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, 8, win::InstanceName().c_str()));
        ASSERT_TRUE(squatter);
        ASSERT_NE(::GetLastError(), static_cast<DWORD>(ERROR_ALREADY_EXISTS)) << "no copy left from before";
        void* view = ::MapViewOfFile(squatter.get(), FILE_MAP_WRITE, 0, 0, 8);
        ASSERT_NE(view, nullptr);
        *static_cast<volatile std::uint64_t*>(view) = reinterpret_cast<std::uintptr_t>(c.stored);
        ::UnmapViewOfFile(view);

        ChildProcess started(program);
        ASSERT_TRUE(started.Started());
        const DWORD id = ::GetProcessId(started.Process());
        HWND main = nullptr;
        EXPECT_TRUE(PumpUntil(
            [&] {
                const auto found = MainWindowsOf(id);
                main = found.empty() ? nullptr : found.front();
                return main != nullptr;
            },
            20000))
            << "the program started";
        EXPECT_FALSE(started.Finish(0)) << "and runs";
        if (main && c.stored == decoy) {
            // It wrote its own window over the bogus one: the next start
            // finds it and ends.
            ChildProcess next(program);
            ASSERT_TRUE(next.Started());
            EXPECT_EQ(next.Finish(20000), std::optional<DWORD>(0)) << "the next start shows the running copy";
            EXPECT_EQ(MainWindowsOf(id).size(), 1u);
        }
        started.Kill();
    }
    ::DestroyWindow(decoy);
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

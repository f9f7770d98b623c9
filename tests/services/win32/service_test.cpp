// The service control against the real service control manager, with a
// service of the tests' own installed in the test prefix.
#include <gtest/gtest.h>
#include <windows.h>

#include "app_fixture.h"
#include "fake_browser.h"
#include "platform/win32/unique_handle.h"
#include "platform/win32/wide.h"
#include "services/win32/win_service_manager.h"
#include "win_test_support.h"

namespace zemla::test {
namespace {

constexpr const wchar_t* kName = L"ZemlaTestService";

void Close(SC_HANDLE h) { ::CloseServiceHandle(h); }
using Handle = win::UniqueHandle<SC_HANDLE, &Close>;

class ServiceTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        wchar_t exe[MAX_PATH];
        ::GetModuleFileNameW(nullptr, exe, MAX_PATH);
        std::wstring path(exe);
        path = path.substr(0, path.find_last_of(L'\\') + 1) + L"zemla_test_service.exe";
        const Handle manager(::OpenSCManagerW(nullptr, nullptr, SC_MANAGER_ALL_ACCESS));
        ASSERT_TRUE(manager);
        Handle service(::OpenServiceW(manager.get(), kName, SERVICE_ALL_ACCESS));
        if (!service) {
            service.reset(::CreateServiceW(manager.get(), kName, kName, SERVICE_ALL_ACCESS,
                                           SERVICE_WIN32_OWN_PROCESS, SERVICE_DEMAND_START,
                                           SERVICE_ERROR_NORMAL, path.c_str(), nullptr, nullptr, nullptr,
                                           nullptr, nullptr));
        }
        ASSERT_TRUE(service) << ::GetLastError();
    }
    static void TearDownTestSuite() {
        const Handle manager(::OpenSCManagerW(nullptr, nullptr, SC_MANAGER_ALL_ACCESS));
        const Handle service(::OpenServiceW(manager.get(), kName, SERVICE_ALL_ACCESS));
        SERVICE_STATUS status{};
        ::ControlService(service.get(), SERVICE_CONTROL_STOP, &status);
        ::DeleteService(service.get());
    }
    bool WaitFor(const char* state) {
        return PumpUntil([&] { return service_.QueryService() == state; }, 5000);
    }

    win::WinServiceManager manager_;
    ctlService service_{manager_};
};

TEST_F(ServiceTest, StartsStopsPausesAndTellsItsState) {
    service_.ServiceName(win::Narrow(kName));
    ASSERT_TRUE(WaitFor("Stopped") || service_.StopService());
    ASSERT_TRUE(WaitFor("Stopped"));
    EXPECT_TRUE(service_.StartService());
    EXPECT_TRUE(WaitFor("Started"));
    EXPECT_FALSE(service_.StartService()) << "a running service is not started twice";
    EXPECT_TRUE(service_.PauseService());
    EXPECT_TRUE(WaitFor("Paused"));
    EXPECT_TRUE(service_.ResumeService());
    EXPECT_TRUE(WaitFor("Started"));
    EXPECT_TRUE(service_.StopService());
    EXPECT_TRUE(WaitFor("Stopped"));
    EXPECT_FALSE(service_.StopService()) << "a stopped service is not stopped again";
}

TEST_F(ServiceTest, SetStartTypeChangesOnlyTheStartType) {
    service_.ServiceName(win::Narrow(kName));
    EXPECT_TRUE(service_.SetStartType(SERVICE_DISABLED));
    const Handle manager(::OpenSCManagerW(nullptr, nullptr, SC_MANAGER_CONNECT));
    const Handle service(::OpenServiceW(manager.get(), kName, SERVICE_QUERY_CONFIG));
    alignas(QUERY_SERVICE_CONFIGW) BYTE buffer[8192];
    auto* config = reinterpret_cast<QUERY_SERVICE_CONFIGW*>(buffer);
    DWORD needed = 0;
    ASSERT_TRUE(::QueryServiceConfigW(service.get(), config, sizeof buffer, &needed));
    EXPECT_EQ(config->dwStartType, static_cast<DWORD>(SERVICE_DISABLED));
    EXPECT_EQ(config->dwServiceType, static_cast<DWORD>(SERVICE_WIN32_OWN_PROCESS));
    EXPECT_EQ(config->dwErrorControl, static_cast<DWORD>(SERVICE_ERROR_NORMAL));
    EXPECT_NE(std::wstring(config->lpBinaryPathName).find(L"zemla_test_service.exe"), std::wstring::npos);
    EXPECT_FALSE(service_.StartService()) << "a disabled service does not start";
    EXPECT_TRUE(service_.SetStartType(SERVICE_DEMAND_START));
}

TEST_F(ServiceTest, UnknownServicesFailQuietly) {
    service_.ServiceName("NoSuchZemlaService");
    EXPECT_EQ(service_.QueryService(), "Query Not Successful");
    EXPECT_FALSE(service_.StartService());
    EXPECT_FALSE(service_.StopService());
    EXPECT_FALSE(service_.SetStartType(SERVICE_DISABLED));
}

TEST(MessengerOptionTest, TickingWritesPopupEvenWithoutAMessengerService) {
    ::RegDeleteTreeW(HKEY_CURRENT_USER, L"Software\\Zemla Pop-Ups");
    ScriptedMessages messages;
    FakeShell shell;
    win::AppOptions options;
    options.messages = &messages;
    options.shell = &shell;
    {
        win::App app(options);  // the real service control, acting on "Messenger"
        ASSERT_TRUE(app.Start());
        const HWND box = ::GetDlgItem(win::AppProbe{app}.Main().hwnd(), win::MainId::FirstOption + static_cast<int>(Option::Popup));
        ::SendMessageW(box, BM_CLICK, 0, 0);
        EXPECT_EQ(win::AppProbe{app}.Settings().ReadSetting(Setting::Popup, ""), "1");
        ::SendMessageW(box, BM_CLICK, 0, 0);
        EXPECT_EQ(win::AppProbe{app}.Settings().ReadSetting(Setting::Popup, ""), "0");
        EXPECT_TRUE(messages.asked.empty() && messages.informed.empty()) << "nothing is shown";
    }
    win::WinServiceManager manager;
    EXPECT_EQ(manager.ServiceQueryState("Messenger"), 0u);
    Pump();
    ::RegDeleteTreeW(HKEY_CURRENT_USER, L"Software\\Zemla Pop-Ups");
}

}  // namespace
}  // namespace zemla::test

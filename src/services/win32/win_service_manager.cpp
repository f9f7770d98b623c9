#include "services/win32/win_service_manager.h"

#include <windows.h>

#include "platform/win32/unique_handle.h"
#include "platform/win32/wide.h"

namespace zemla::win {
namespace {

inline void CloseService(SC_HANDLE h) { ::CloseServiceHandle(h); }
using UniqueService = UniqueHandle<SC_HANDLE, &CloseService>;

// Opens the manager and the service for one call; both close on return.
template <typename Call>
auto WithService(const std::string& name, DWORD access, Call call) {
    const UniqueService manager(::OpenSCManagerW(nullptr, nullptr, SC_MANAGER_CONNECT));
    const UniqueService service(
        manager ? ::OpenServiceW(manager.get(), Widen(name).c_str(), access) : nullptr);
    return call(service.get());
}

bool Control(const std::string& name, ServiceCall call, DWORD control) {
    return WithService(name, ServiceAccessFor(call), [control](SC_HANDLE service) {
        SERVICE_STATUS status{};
        return service && ::ControlService(service, control, &status) != FALSE;
    });
}

}  // namespace

bool WinServiceManager::ServiceStart(const std::string& name) {
    return WithService(name, ServiceAccessFor(ServiceCall::Start), [](SC_HANDLE service) {
        return service && ::StartServiceW(service, 0, nullptr) != FALSE;
    });
}

bool WinServiceManager::ServiceStop(const std::string& name) {
    return Control(name, ServiceCall::Stop, SERVICE_CONTROL_STOP);
}

bool WinServiceManager::ServicePause(const std::string& name) {
    return Control(name, ServiceCall::Pause, SERVICE_CONTROL_PAUSE);
}

bool WinServiceManager::ServiceContinue(const std::string& name) {
    return Control(name, ServiceCall::Continue, SERVICE_CONTROL_CONTINUE);
}

std::uint32_t WinServiceManager::ServiceQueryState(const std::string& name) {
    return WithService(name, ServiceAccessFor(ServiceCall::QueryState), [](SC_HANDLE service) -> std::uint32_t {
        SERVICE_STATUS status{};
        if (!service || !::QueryServiceStatus(service, &status)) return 0;
        return status.dwCurrentState;
    });
}

bool WinServiceManager::ServiceChangeStartType(const std::string& name, std::uint32_t startType) {
    return WithService(name, ServiceAccessFor(ServiceCall::ChangeStartType), [startType](SC_HANDLE service) {
        return service && ::ChangeServiceConfigW(service, SERVICE_NO_CHANGE, startType, SERVICE_NO_CHANGE,
                                                 nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                                                 nullptr) != FALSE;
    });
}

}  // namespace zemla::win

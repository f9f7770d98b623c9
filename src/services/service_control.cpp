#include "services/service_control.h"

namespace zemla {

std::string ServiceStateText(std::uint32_t state) {
    switch (state) {
        case 1: return "Stopped";
        case 2: return "Starting";
        case 3: return "Stopping";
        case 4: return "Started";
        case 5: return "Continuing";
        case 6: return "Pausing";
        case 7: return "Paused";
        default: return "Query Not Successful";
    }
}

std::uint32_t ServiceAccessFor(ServiceCall call) {
    // The service-specific rights, as winsvc.h numbers them.
    constexpr std::uint32_t kChangeConfig = 0x0002, kQueryStatus = 0x0004, kStart = 0x0010, kStop = 0x0020,
                            kPauseContinue = 0x0040;
    switch (call) {
        case ServiceCall::Start: return kStart;
        case ServiceCall::Stop: return kStop;
        case ServiceCall::Pause:
        case ServiceCall::Continue: return kPauseContinue;
        case ServiceCall::QueryState: return kQueryStatus;
        case ServiceCall::ChangeStartType: return kChangeConfig;
    }
    return 0;
}

}  // namespace zemla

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

}  // namespace zemla

#pragma once
#include "services/service_control.h"

namespace zemla::win {

// modService over the service control manager.
class WinServiceManager final : public IServiceManager {
public:
    bool ServiceStart(const std::string& name) override;
    bool ServiceStop(const std::string& name) override;
    bool ServicePause(const std::string& name) override;
    bool ServiceContinue(const std::string& name) override;
    std::uint32_t ServiceQueryState(const std::string& name) override;
    bool ServiceChangeStartType(const std::string& name, std::uint32_t startType) override;
};

}  // namespace zemla::win

#pragma once
// Control of one Windows service by name, behind "Block IP advertisements".
#include <cstdint>
#include <string>


namespace zemla {

// modService: each call opens the service manager and the service, makes
// its one call and closes both. No call reports why it failed.
class IServiceManager {
public:
    virtual ~IServiceManager() = default;
    virtual bool ServiceStart(const std::string& name) = 0;
    virtual bool ServiceStop(const std::string& name) = 0;
    virtual bool ServicePause(const std::string& name) = 0;
    virtual bool ServiceContinue(const std::string& name) = 0;
    // The current state, or 0 when the query failed.
    virtual std::uint32_t ServiceQueryState(const std::string& name) = 0;
    virtual bool ServiceChangeStartType(const std::string& name, std::uint32_t startType) = 0;
};

std::string ServiceStateText(std::uint32_t state);

enum class ServiceCall { Start, Stop, Pause, Continue, QueryState, ChangeStartType };

// The access each call asks of the service: what it needs and no more, so
// that a user allowed to start and stop a service, and nothing else, can.
std::uint32_t ServiceAccessFor(ServiceCall call);

class ctlService {
public:
    explicit ctlService(IServiceManager& manager) : manager_(manager) {}

    const std::string& ServiceName() const { return name_; }
    void ServiceName(std::string vSvcName) { name_ = std::move(vSvcName); }

    bool StartService() { return manager_.ServiceStart(name_); }
    bool StopService() { return manager_.ServiceStop(name_); }
    bool PauseService() { return manager_.ServicePause(name_); }
    bool ResumeService() { return manager_.ServiceContinue(name_); }
    std::string QueryService() { return ServiceStateText(manager_.ServiceQueryState(name_)); }
    bool SetStartType(std::uint32_t serviceStart) {
        return manager_.ServiceChangeStartType(name_, serviceStart);
    }

private:
    IServiceManager& manager_;
    std::string name_;
};

// Stops or starts the service behind "Block IP advertisements".
class IAdvertBlocking {
public:
    virtual ~IAdvertBlocking() = default;
    virtual void Apply(bool block) = 0;
};

// chkpopup: stops the Messenger service when ticked, starts it when not.
class MessengerBlocking final : public IAdvertBlocking {
public:
    explicit MessengerBlocking(ctlService& service) : service_(service) {}
    void Apply(bool block) override {
        service_.ServiceName("Messenger");
        if (block) {
            (void)service_.StopService();
        } else {
            (void)service_.StartService();
        }
    }

private:
    ctlService& service_;
};

}  // namespace zemla

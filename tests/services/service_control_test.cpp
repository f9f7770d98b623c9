#include <gtest/gtest.h>

#include "services/service_control.h"

namespace zemla::test {
namespace {

TEST(ServiceControlTest, StateTextsAndForwarding) {
    const std::pair<std::uint32_t, const char*> states[] = {
        {0, "Query Not Successful"}, {1, "Stopped"}, {2, "Starting"}, {3, "Stopping"}, {4, "Started"},
        {5, "Continuing"},           {6, "Pausing"}, {7, "Paused"},   {8, "Query Not Successful"}};
    for (const auto& [state, text] : states) EXPECT_EQ(ServiceStateText(state), text) << state;

    struct Recorder : IServiceManager {
        std::vector<std::string> calls;
        bool ServiceStart(const std::string& n) override { return Add("start " + n); }
        bool ServiceStop(const std::string& n) override { return Add("stop " + n); }
        bool ServicePause(const std::string& n) override { return Add("pause " + n); }
        bool ServiceContinue(const std::string& n) override { return Add("continue " + n); }
        std::uint32_t ServiceQueryState(const std::string& n) override {
            Add("query " + n);
            return 4;
        }
        bool ServiceChangeStartType(const std::string& n, std::uint32_t t) override {
            return Add("type " + n + " " + std::to_string(t));
        }
        bool Add(std::string s) {
            calls.push_back(std::move(s));
            return true;
        }
    } manager;
    ctlService service(manager);
    MessengerBlocking blocking(service);
    blocking.Apply(true);
    blocking.Apply(false);
    EXPECT_EQ(service.ServiceName(), "Messenger");
    EXPECT_EQ(service.QueryService(), "Started");
    EXPECT_TRUE(service.SetStartType(4));
    EXPECT_EQ(manager.calls, (std::vector<std::string>{"stop Messenger", "start Messenger",
                                                       "query Messenger", "type Messenger 4"}));
}

TEST(ServiceControlTest, EachCallAsksOnlyTheRightItNeeds) {
    const std::pair<ServiceCall, std::uint32_t> cases[] = {
        {ServiceCall::Start, 0x10},      {ServiceCall::Stop, 0x20},       {ServiceCall::Pause, 0x40},
        {ServiceCall::Continue, 0x40},   {ServiceCall::QueryState, 0x04}, {ServiceCall::ChangeStartType, 0x02}};
    for (const auto& [call, access] : cases) {
        EXPECT_EQ(ServiceAccessFor(call), access) << static_cast<int>(call);
    }
}

}  // namespace
}  // namespace zemla::test

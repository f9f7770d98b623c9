// Whether the tray program runs, as a helper asks it: never "running" when
// nothing serves the helpers, whatever came before.
#include <gtest/gtest.h>

#include "tray_presence_contract.h"

namespace zemla::test {
namespace {

TEST(TrayPresenceContract, RunningOnlyWhileTheTrayProgramServesTheHelpers) {
    ContractTray t = MakeContractTray();
    ASSERT_TRUE(t.presence);
    EXPECT_FALSE(t.presence->Running()) << "not started";
    t.start();
    EXPECT_TRUE(t.presence->Running()) << "started";
    EXPECT_TRUE(t.presence->Running()) << "asked again";
    t.join();
    EXPECT_TRUE(t.presence->Running()) << "serving a helper";
    t.leave();
    t.end();
    EXPECT_FALSE(t.presence->Running()) << "ended";
    t.start();
    EXPECT_TRUE(t.presence->Running()) << "started again";
    t.end();
    EXPECT_FALSE(t.presence->Running()) << "ended again";
}

}  // namespace
}  // namespace zemla::test

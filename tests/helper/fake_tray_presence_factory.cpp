#include "fakes.h"
#include "tray_presence_contract.h"

namespace zemla::test {

ContractTray MakeContractTray() {
    auto fake = std::make_unique<FakeTrayPresence>();
    FakeTrayPresence* raw = fake.get();
    ContractTray t;
    t.presence = std::move(fake);
    t.start = [raw] { raw->running = true; };
    t.end = [raw] { raw->running = false; };
    t.join = [] {};
    t.leave = [] {};
    return t;
}

}  // namespace zemla::test

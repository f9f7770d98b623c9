#include "fake_process_images.h"
#include "process_images_contract.h"

namespace zemla::test {

ContractProcesses MakeContractProcesses() {
    auto fake = std::make_unique<FakeProcessImages>();
    ContractProcesses p;
    p.running = 4242;
    p.runningPath = "C:\\Program Files\\Stand-In\\host.exe";
    p.description = "Stand-in host";
    p.plainPath = "C:\\Program Files\\Stand-In\\plain.exe";
    fake->processes[p.running] = {133000000000000000ull, p.runningPath};
    fake->descriptions[p.runningPath] = p.description;
    FakeProcessImages* raw = fake.get();
    p.end = [raw, id = p.running] { raw->processes.erase(id); };
    p.images = std::move(fake);
    return p;
}

}  // namespace zemla::test

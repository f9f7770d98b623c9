#pragma once
// One contract for every IProcessImages: each test binary links one factory.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "engine/host_program.h"

namespace zemla::test {

struct ContractProcesses {
    std::unique_ptr<IProcessImages> images;
    // Another process, started for the test, of a program whose version
    // resource has a FileDescription.
    std::uint32_t running = 0;
    std::string runningPath;
    std::string description;
    // A program file without a version resource.
    std::string plainPath;
    // Ends `running` and waits until it has gone.
    std::function<void()> end;
};

ContractProcesses MakeContractProcesses();

}  // namespace zemla::test

#pragma once
// One contract for every IUiQueue: each test binary links one factory.
#include <chrono>
#include <functional>
#include <memory>

#include "platform/ui_queue.h"

namespace zemla::test {

struct ContractQueue {
    std::unique_ptr<IUiQueue> queue;
    // Lets the user-interface thread go on for at least `time`, or until
    // nothing is left to run: posted work runs, and delayed work that falls
    // due meanwhile.
    std::function<void(std::chrono::milliseconds time)> run;
};

ContractQueue MakeContractQueue();

}  // namespace zemla::test

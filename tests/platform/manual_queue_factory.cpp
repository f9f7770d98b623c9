#include "fakes.h"
#include "ui_queue_contract.h"

namespace zemla::test {

ContractQueue MakeContractQueue() {
    auto queue = std::make_unique<ManualQueue>();
    ManualQueue* manual = queue.get();
    return {std::move(queue), [manual](std::chrono::milliseconds) { manual->RunAll(); }};
}

}  // namespace zemla::test

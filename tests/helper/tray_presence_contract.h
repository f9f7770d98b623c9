#pragma once
// One contract for every ITrayPresence: each test binary links one factory.
#include <functional>
#include <memory>

#include "engine/tray_switch.h"

namespace zemla::test {

struct ContractTray {
    std::unique_ptr<ITrayPresence> presence;
    // Starts the tray program's end of the channel, and ends it.
    std::function<void()> start, end;
    // A helper connects and holds its connection until `leave`: the tray
    // program is as present while it serves helpers.
    std::function<void()> join, leave;
};

ContractTray MakeContractTray();

}  // namespace zemla::test

#pragma once
// One contract for every IRegistry: each test binary links one factory.
#include <memory>
#include <string>

#include "store/registry_port.h"

namespace zemla::test {

struct ContractRegistry {
    std::unique_ptr<IRegistry> registry;
    Root root;
    std::string base;  // a key of the test's own, removed before and after
};

ContractRegistry MakeContractRegistry();
void CleanContractRegistry(ContractRegistry& r);

}  // namespace zemla::test

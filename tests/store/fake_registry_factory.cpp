#include "fake_registry.h"
#include "registry_contract.h"

namespace zemla::test {

ContractRegistry MakeContractRegistry() {
    return {std::make_unique<FakeRegistry>(), Root::CurrentUser, "Software\\ZemlaContract"};
}

void CleanContractRegistry(ContractRegistry&) {}

}  // namespace zemla::test

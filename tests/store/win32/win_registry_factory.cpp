#include <windows.h>

#include "registry_contract.h"
#include "store/win32/win_registry.h"

namespace zemla::test {

ContractRegistry MakeContractRegistry() {
    return {std::make_unique<win::WinRegistry>(), Root::CurrentUser, "Software\\ZemlaContract"};
}

void CleanContractRegistry(ContractRegistry& r) {
    ::RegDeleteTreeW(HKEY_CURRENT_USER, L"Software\\ZemlaContract");
    (void)r;
}

}  // namespace zemla::test

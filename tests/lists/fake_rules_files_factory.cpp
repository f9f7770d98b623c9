/*
 * Gives the rules-file contract checks the in-memory FakeRulesFiles, whose only folder besides C:
 * is C:\contract.
 */
#include "rules_files_contract.h"

namespace zemla::test {

ContractRulesFiles MakeContractRulesFiles() {
    auto files = std::make_unique<FakeRulesFiles>();
    files->folders.insert("C:\\contract");
    return {std::move(files), "C:\\contract"};
}

}  // namespace zemla::test

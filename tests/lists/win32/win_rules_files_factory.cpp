#include <windows.h>

#include "lists/win32/rules_files.h"
#include "platform/win32/wide.h"
#include "rules_files_contract.h"

namespace zemla::test {

ContractRulesFiles MakeContractRulesFiles() {
    wchar_t temp[MAX_PATH];
    ::GetTempPathW(MAX_PATH, temp);
    const std::wstring folder = std::wstring(temp) + L"zemla-rules-contract";
    // Emptied first: the contract's files only, and the folder itself kept.
    for (const wchar_t* name : {L"\\rules.txt", L"\\missing.txt"}) ::DeleteFileW((folder + name).c_str());
    ::CreateDirectoryW(folder.c_str(), nullptr);
    return {std::make_unique<win::WinRulesFiles>(nullptr), win::Narrow(folder)};
}

}  // namespace zemla::test

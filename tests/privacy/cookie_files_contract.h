#pragma once
// One contract for every ICookieFiles: each test binary links one factory.
#include <filesystem>
#include <functional>
#include <memory>
#include <string>

#include "privacy/privacy.h"

namespace zemla::test {

struct ContractCookieFiles {
    std::unique_ptr<ICookieFiles> files;
    // A folder of the test's own, as Windows names it (no separator at the
    // end), emptied before and after each test.
    std::string base;
    // The root of the drive `base` lies on ("C:\").
    std::string driveRoot;
    // Where a Windows path of the test lies, for the test's own file calls.
    std::function<std::filesystem::path(const std::string&)> host;
    // Marks a file hidden and system, as desktop.ini is.
    std::function<void(const std::string&)> markHidden;
    // A folder link (a junction) at `link` to the folder `target`; false
    // when the file system will not have one.
    std::function<bool(const std::string& link, const std::string& target)> linkFolder;
};

ContractCookieFiles MakeContractCookieFiles();

}  // namespace zemla::test

/*
 * Builds the contract fixture on StdCookieFiles, which maps Windows paths on C: into a temporary
 * folder named after the current test. The host, markHidden and linkFolder lambdas capture the
 * fake by reference. That reference stays valid after the move, because the object lives on the
 * heap and c.files owns it.
 */
#include <gtest/gtest.h>

#include <string>

#include "cookie_files_contract.h"
#include "std_cookie_files.h"

namespace zemla::test {

ContractCookieFiles MakeContractCookieFiles() {
    // A drive of each test's own: ctest runs the tests side by side.
    const auto driveC = std::filesystem::temp_directory_path() /
                        ("zemla-cookie-contract-drive-" +
                         std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
    std::filesystem::create_directories(driveC);
    auto files = std::make_unique<StdCookieFiles>(driveC);
    StdCookieFiles& fake = *files;
    ContractCookieFiles c;
    c.files = std::move(files);
    c.base = "C:\\zemla-contract";
    c.driveRoot = "C:\\";
    // value() throws when Local gives no mapping, so a test path the fake drive cannot hold fails
    // loudly instead of touching some other place.
    c.host = [&fake](const std::string& path) { return fake.Local(path).value(); };
    // Hiding is recorded only in the fake's own hidden set, not as an attribute on the host file.
    c.markHidden = [&fake](const std::string& path) { fake.hidden.insert(fake.Local(path).value()); };
    c.linkFolder = [&fake](const std::string& link, const std::string& target) {
        std::error_code ec;
        std::filesystem::create_directory_symlink(fake.Local(target).value(), fake.Local(link).value(), ec);
        return !ec;
    };
    return c;
}

}  // namespace zemla::test

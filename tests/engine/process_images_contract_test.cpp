// What the program asks of the system about a process that hosts a browser,
// run natively against the fake and under Wine against the real adapter,
// with every shape the program passes: the id of another program's running
// process, of one that has ended, and 0 (a window whose process could not be
// told); the path the system gave for an image with a version resource,
// without one, and of no file at all.
#include <gtest/gtest.h>

#include "process_images_contract.h"
#include "store/site_store.h"

namespace zemla::test {
namespace {

TEST(ProcessImagesContract, ARunningProcessGivesItsImageAndCreationTimeUntilItEnds) {
    ContractProcesses p = MakeContractProcesses();
    const auto first = p.images->Image(p.running);
    ASSERT_TRUE(first);
    EXPECT_EQ(ProgramRuleName(first->path), ProgramRuleName(p.runningPath));
    EXPECT_NE(first->created, 0u);
    const auto again = p.images->Image(p.running);
    ASSERT_TRUE(again);
    EXPECT_EQ(again->created, first->created) << "the same process, the same time";
    EXPECT_EQ(again->path, first->path);

    p.end();
    EXPECT_FALSE(p.images->Image(p.running)) << "an ended process hosts nothing";
    EXPECT_FALSE(p.images->Image(0));
}

TEST(ProcessImagesContract, TheDescriptionComesFromTheVersionResourceAlone) {
    ContractProcesses p = MakeContractProcesses();
    const auto image = p.images->Image(p.running);
    ASSERT_TRUE(image);
    EXPECT_EQ(p.images->FileDescription(image->path), p.description) << "the path as the system gave it";
    EXPECT_EQ(p.images->FileDescription(p.plainPath), std::nullopt);
    EXPECT_EQ(p.images->FileDescription(p.plainPath + ".missing"), std::nullopt);
    EXPECT_EQ(p.images->FileDescription(""), std::nullopt);
    p.end();
}

}  // namespace
}  // namespace zemla::test

// The rules' files, read and written whole: the same checks natively against
// the fake and under Wine against the real files.
#include <gtest/gtest.h>

#include "rules_files_contract.h"

namespace zemla::test {
namespace {

TEST(RulesFilesContractTest, WhatIsWrittenIsReadBackByteForByte) {
    ContractRulesFiles c = MakeContractRulesFiles();
    std::string large;
    for (int i = 0; i < 5000; ++i) large += "block\tpage\thttp://p" + std::to_string(i) + ".example/\r\n";
    const struct {
        const char* name;
        std::string text;
    } cases[] = {
        {"empty", ""},
        {"a byte-order mark and CR LF", "\xEF\xBB\xBFZemla Pop-Ups rules 1\r\nallow\tsite\tx.example\r\n"},
        {"UTF-8 without a last line end", "allow\tpage\thttp://b\xC3\xBC" "cher.example/\xE2\x82\xAC"},
        {"larger than one read", large},
    };
    const std::string path = c.folder + "\\rules.txt";
    for (const auto& k : cases) {
        SCOPED_TRACE(k.name);
        ASSERT_EQ(c.files->Write(path, k.text), "");
        std::string read = "left over";
        ASSERT_EQ(c.files->Read(path, read), "");
        EXPECT_EQ(read, k.text);
    }
    // A shorter text over a longer one leaves nothing of the longer.
    ASSERT_EQ(c.files->Write(path, "short"), "");
    std::string read;
    ASSERT_EQ(c.files->Read(path, read), "");
    EXPECT_EQ(read, "short");
}

TEST(RulesFilesContractTest, WhatCannotBeReadOrWrittenSaysWhy) {
    ContractRulesFiles c = MakeContractRulesFiles();
    std::string text;
    EXPECT_NE(c.files->Read(c.folder + "\\missing.txt", text), "");
    EXPECT_NE(c.files->Read(c.folder, text), "") << "a folder is no file";
    EXPECT_NE(c.files->Write(c.folder + "\\no such folder\\rules.txt", "x"), "");
    EXPECT_NE(c.files->Read(c.folder + "\\no such folder\\rules.txt", text), "") << "nothing was made";
    EXPECT_NE(c.files->Write(c.folder, "x"), "") << "a folder is not replaced";
}

}  // namespace
}  // namespace zemla::test

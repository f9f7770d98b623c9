#include <gtest/gtest.h>

#include <map>

#include "store/rules_file.h"

namespace zemla::test {
namespace {

const std::vector<PortableRule> kRules = {
    {RuleAction::Allow, RuleScope::Page, "http://www.example.com/a?b=c#d"},
    {RuleAction::Block, RuleScope::Site, "xn--bcher-kva.example"},
    {RuleAction::Allow, RuleScope::Program, "c:\\program files\\reports\\reports.exe"},
    {RuleAction::Block, RuleScope::Page, "http://b\xC3\xBC" "cher.example/\xE2\x82\xAC"},
};

TEST(RulesFileTest, WhatIsWrittenReadsBackTheSameHoweverTheLinesEnd) {
    const std::string file = FormatRulesFile(kRules);
    ASSERT_TRUE(file.starts_with(std::string(kRulesFileHeader) + "\n"));
    std::string crlf;
    for (const char c : file) crlf += c == '\n' ? std::string("\r\n") : std::string(1, c);
    const struct {
        const char* name;
        std::string text;
    } forms[] = {
        {"as written", file},
        {"with a byte-order mark", "\xEF\xBB\xBF" + file},
        {"CR LF", crlf},
        {"no last line end", file.substr(0, file.size() - 1)},
        {"with comments and blank lines", std::string(kRulesFileHeader) + "\n# mine\n\n" + file.substr(file.find('\n') + 1)},
    };
    for (const auto& form : forms) {
        const ParsedRulesFile parsed = ParseRulesFile(form.text);
        EXPECT_FALSE(parsed.error) << form.name;
        EXPECT_EQ(parsed.rules, kRules) << form.name;
        EXPECT_TRUE(parsed.skipped.empty()) << form.name;
    }
}

TEST(RulesFileTest, EachBadLineIsSkippedWithItsNumberAndReason) {
    const std::string text = std::string(kRulesFileHeader) +
                             "\n"
                             "allow\tpage\thttp://good.example/\n"  // 2
                             "just some words\n"                     // 3
                             "maybe\tpage\thttp://x.example/\n"      // 4
                             "allow\tfolder\tc:\\x\n"                // 5
                             "block\tsite\t\n"                       // 6
                             "Allow\tpage\thttp://case.example/\n"   // 7
                             "block\tsite\ta\tb\n";                  // 8
    const ParsedRulesFile parsed = ParseRulesFile(text);
    ASSERT_FALSE(parsed.error);
    ASSERT_EQ(parsed.rules.size(), 1u);
    const std::vector<SkippedLine> expected = {{3, "not a rule"},
                                               {4, "neither allow nor block"},
                                               {5, "no such scope"},
                                               {6, "nothing to apply it to"},
                                               {7, "neither allow nor block"},
                                               {8, "not a rule"}};
    EXPECT_EQ(parsed.skipped, expected);
}

TEST(RulesFileTest, AFileOfAnotherKindCountsForNothing) {
    for (const char* text : {"", "allow\tpage\thttp://x.example/\n", "Zemla Pop-Ups rules 2\nallow\tpage\tx\n",
                             "<html>\n"}) {
        const ParsedRulesFile parsed = ParseRulesFile(text);
        EXPECT_TRUE(parsed.error) << text;
        EXPECT_TRUE(parsed.rules.empty()) << text;
    }
}

TEST(RulesFileTest, ThePlanCountsAddsAndChangesAndLeavesEqualRulesAlone) {
    const std::string text = FormatRulesFile(kRules) + "oops\n";
    std::map<std::pair<RuleScope, std::string>, RuleAction> stored = {
        {{RuleScope::Page, "http://www.example.com/a?b=c#d"}, RuleAction::Allow},  // the same
        {{RuleScope::Site, "xn--bcher-kva.example"}, RuleAction::Allow},           // changes
    };
    const ImportPlan plan = PlanImport(ParseRulesFile(text), [&](RuleScope scope, const std::string& target) {
        const auto it = stored.find({scope, target});
        return it == stored.end() ? std::nullopt : std::optional<RuleAction>(it->second);
    });
    EXPECT_EQ(plan.add.size(), 2u);
    ASSERT_EQ(plan.change.size(), 1u);
    EXPECT_EQ(plan.change[0].target, "xn--bcher-kva.example");
    EXPECT_EQ(plan.unchanged, 1u);
    EXPECT_EQ(plan.Summary(), "2 rules to add, 1 to change, 1 line skipped: line 6, not a rule");
}

}  // namespace
}  // namespace zemla::test

/*
 * Tests the portable rules file end to end. FormatRulesFile writes PortableRules after
 * kRulesFileHeader, and ParseRulesFile reads text back into rules plus the lines it skipped.
 * PlanImport sorts the parsed rules against what is already stored into adds, changes and
 * unchanged ones, and ApplyImport writes a plan into a SiteStore. The stored side reaches
 * PlanImport either as a lambda from scope and target to a StoredRule or as the SiteStore itself.
 * The later tests run on a FailingRegistry, told through failAt which write to refuse, and check
 * that a failed import leaves the registry as it was.
 */
#include <gtest/gtest.h>

#include <map>

#include "fake_registry.h"
#include "fakes.h"
#include "store/registry.h"
#include "store/rules_file.h"
#include "store/site_store.h"

namespace zemla::test {
namespace {

// One rule of each scope, a page with a query and fragment, and non-ASCII page text; each target
// is already in the form the parser keeps, so a round trip must compare equal.
const std::vector<PortableRule> kRules = {
    {RuleAction::Allow, PortableScope::Page, "http://www.example.com/a?b=c#d"},
    {RuleAction::Block, PortableScope::Site, "xn--bcher-kva.example"},
    {RuleAction::Allow, PortableScope::Program, "c:\\program files\\reports\\reports.exe"},
    {RuleAction::Block, PortableScope::Page, "http://b\xC3\xBC" "cher.example/\xE2\x82\xAC"},
};

TEST(RulesFileTest, WhatIsWrittenReadsBackTheSameHoweverTheLinesEnd) {
    const std::string file = FormatRulesFile(kRules);
    ASSERT_TRUE(file.starts_with(std::string(kRulesFileHeader) + "\n"));
    std::string crlf;
    // The same file with every LF turned into CR LF.
    for (const char c : file) crlf += c == '\n' ? std::string("\r\n") : std::string(1, c);
    // Each form must parse to kRules with no error and nothing skipped. A leading byte-order mark
    // is dropped, CR LF and a missing last line end are accepted, and # lines and blank lines are
    // neither rules nor skipped.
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
                                               {7, "neither allow nor block"}};
    EXPECT_EQ(parsed.skipped, expected) << "the first few by name";
    EXPECT_EQ(parsed.skippedCount, 6u);
}

TEST(RulesFileTest, AFileOfAnotherKindCountsForNothing) {
    // None of these has kRulesFileHeader as its first line, the empty text included, so each is
    // refused whole and yields no rules.
    for (const char* text : {"", "allow\tpage\thttp://x.example/\n", "Zemla Pop-Ups rules 2\nallow\tpage\tx\n",
                             "<html>\n"}) {
        const ParsedRulesFile parsed = ParseRulesFile(text);
        EXPECT_TRUE(parsed.error) << text;
        EXPECT_TRUE(parsed.rules.empty()) << text;
    }
}

TEST(RulesFileTest, ThePlanCountsAddsAndChangesAndLeavesEqualRulesAlone) {
    const std::string text = FormatRulesFile(kRules) + "oops\n";
    std::map<std::pair<PortableScope, std::string>, StoredRule> stored = {
        {{PortableScope::Page, "http://www.example.com/a?b=c#d"}, StoredRule::Allow},  // the same
        {{PortableScope::Site, "xn--bcher-kva.example"}, StoredRule::Allow},           // changes
        // Neither action: the file's rule is a change, not the same.
        {{PortableScope::Page, "http://b\xC3\xBC" "cher.example/\xE2\x82\xAC"}, StoredRule::Other},
    };
    // The first page matches its stored Allow and is unchanged. The blocked site stored as Allow
    // and the page stored as Other are changes, and the program, absent from the map, is the one
    // add. Changes keep file order, so the site comes first.
    const ImportPlan plan = PlanImport(ParseRulesFile(text), [&](PortableScope scope, const std::string& target) {
        const auto it = stored.find({scope, target});
        return it == stored.end() ? StoredRule::None : it->second;
    });
    EXPECT_EQ(plan.add.size(), 1u);
    ASSERT_EQ(plan.change.size(), 2u);
    EXPECT_EQ(plan.change[0].target, "xn--bcher-kva.example");
    EXPECT_EQ(plan.unchanged, 1u);
    // Counts of one take the singular: "1 rule", "1 line".
    EXPECT_EQ(plan.Summary(), "1 rule to add, 2 to change, 1 line skipped: line 6, not a rule");
}

// What a line names must be what the store keys a rule by: a page never
// lands on the counts' key or outside the program's own, a site is a host
// as the program keeps it, a program a full path, kept in lower case.
TEST(RulesFileTest, ATargetTheStoreWouldMisplaceIsSkippedAndAProgramIsKeptInLowerCase) {
    // The refusal of page names ignores case: "Log" and "LOG\x" are refused like "\x", while
    // about:blank and a URL whose host begins with "logs" are read as written. Sites must be lower
    // case, ASCII and without a port, though a bracketed address passes. Programs need a drive and
    // path or a share path, and are lower-cased.
    const struct {
        const char* line;
        const char* skippedWhy;  // null: read, as `target`
        const char* target;
    } cases[] = {
        {"allow\tpage\tLog", "not a page", nullptr},
        {"allow\tpage\tLOG\\x", "not a page", nullptr},
        {"allow\tpage\t\\x", "not a page", nullptr},
        {"allow\tpage\tabout:blank", nullptr, "about:blank"},
        {"allow\tpage\thttp://logs.example/", nullptr, "http://logs.example/"},
        {"block\tpage\thttp://x.example/\x01", "holds a control character", nullptr},
        {"block\tsite\tShop.Example", "not a host", nullptr},
        {"block\tsite\tshop.example:8080", "not a host", nullptr},
        {"block\tsite\tb\xC3\xBC" "cher.example", "not a host", nullptr},
        {"block\tsite\twww.shop.example", nullptr, "www.shop.example"},
        {"block\tsite\t[::1]", nullptr, "[::1]"},
        {"allow\tprogram\treports.exe", "not a program's full path", nullptr},
        {"allow\tprogram\tc:", "not a program's full path", nullptr},
        {"allow\tprogram\tC:\\Program Files\\Reports\\REPORTS.EXE", nullptr,
         "c:\\program files\\reports\\reports.exe"},
        {"allow\tprogram\t\\\\Server\\Share\\tool.exe", nullptr, "\\\\server\\share\\tool.exe"},
    };
    for (const auto& c : cases) {
        const ParsedRulesFile parsed = ParseRulesFile(std::string(kRulesFileHeader) + "\n" + c.line + "\n");
        ASSERT_FALSE(parsed.error) << c.line;
        if (c.skippedWhy) {
            EXPECT_TRUE(parsed.rules.empty()) << c.line;
            EXPECT_EQ(parsed.skipped, (std::vector<SkippedLine>{{2, c.skippedWhy}})) << c.line;
        } else {
            ASSERT_EQ(parsed.rules.size(), 1u) << c.line;
            EXPECT_EQ(parsed.rules[0].target, c.target) << c.line;
        }
    }
}

// A name that shows as something it is not: controls of either set, the
// marks that turn text round and bytes that are no text are refused
// wherever they stand.
TEST(RulesFileTest, ANameWithAControlOrABidirectionalMarkIsSkipped) {
    const struct {
        const char* line;
        const char* why;
    } cases[] = {
        {"allow\tpage\thttp://x.example/\x1F", "holds a control character"},
        {"allow\tpage\thttp://x.example/\xC2\x80", "holds a control character"},      // U+0080
        {"allow\tpage\thttp://x.example/\xC2\x85" "a", "holds a control character"},  // U+0085, next line
        {"allow\tprogram\tc:\\x\\\xC2\x9Fy.exe", "holds a control character"},        // U+009F
        {"allow\tpage\thttp://x.example/\xD8\x9C", "holds a bidirectional mark"},     // U+061C
        {"allow\tpage\thttp://x.example/\xE2\x80\x8E", "holds a bidirectional mark"}, // U+200E
        {"allow\tpage\thttp://x.example/\xE2\x80\x8F", "holds a bidirectional mark"}, // U+200F
        {"allow\tpage\thttp://x.example/\xE2\x80\xAA", "holds a bidirectional mark"}, // U+202A
        {"allow\tprogram\tc:\\tools\\\xE2\x80\xAEtxt.exe", "holds a bidirectional mark"},  // U+202E
        {"allow\tpage\thttp://x.example/\xE2\x81\xA6", "holds a bidirectional mark"}, // U+2066
        {"allow\tpage\thttp://x.example/\xE2\x81\xA9", "holds a bidirectional mark"}, // U+2069
        // Bytes that are no UTF-8 would reach the registry as another name.
        {"allow\tpage\thttp://x.example/\xFF", "not UTF-8 text"},
        {"allow\tpage\thttp://x.example/\xC3", "not UTF-8 text"},
        {"allow\tprogram\tc:\\x\\\xED\xA0\x80.exe", "not UTF-8 text"},  // a surrogate
    };
    for (const auto& c : cases) {
        const ParsedRulesFile parsed = ParseRulesFile(std::string(kRulesFileHeader) + "\n" + c.line + "\n");
        EXPECT_TRUE(parsed.rules.empty()) << c.line;
        EXPECT_EQ(parsed.skipped, (std::vector<SkippedLine>{{2, c.why}})) << c.line;
    }
    // Their neighbours stand: U+00A0, U+00E9, U+200D, U+2030.
    for (const char* name : {"\xC2\xA0", "\xC3\xA9", "\xE2\x80\x8D", "\xE2\x80\xB0"}) {
        const ParsedRulesFile parsed =
            ParseRulesFile(std::string(kRulesFileHeader) + "\nallow\tpage\thttp://x.example/" + name + "\n");
        EXPECT_EQ(parsed.rules.size(), 1u) << name;
    }
}

// A file of a million bad lines is read to its end, and what is kept of
// them, and said, stays short.
TEST(RulesFileTest, AFileOfManyBadLinesNamesTheFirstFewAndCountsTheRest) {
    std::string text(kRulesFileHeader);
    text += "\nallow\tpage\thttp://good.example/\n";
    for (int i = 0; i < 1000000; ++i) text += "x\n";
    const ParsedRulesFile parsed = ParseRulesFile(text);
    ASSERT_FALSE(parsed.error);
    EXPECT_EQ(parsed.rules.size(), 1u);
    EXPECT_EQ(parsed.skippedCount, 1000000u);
    EXPECT_EQ(parsed.skipped.size(), kSkippedLinesNamed);
    const ImportPlan plan = PlanImport(parsed, [](PortableScope, const std::string&) { return StoredRule::None; });
    // The summary names the first five skipped lines, 3 to 7, and counts the rest: 1,000,000 − 5 =
    // 999,995, written with thousands separators.
    EXPECT_EQ(plan.Summary(),
              "1 rule to add, 0 to change, 1,000,000 lines skipped: line 3, not a rule; line 4, not a rule; line 5, "
              "not a rule; line 6, not a rule; line 7, not a rule; and 999,995 more");
}

// The same scope and target twice: the later line stands, wherever the two
// lines are and however many rules lie between them.
TEST(RulesFileTest, TheLaterOfTwoLinesForTheSameRuleStands) {
    std::string text(kRulesFileHeader);
    text += "\n";
    constexpr int kMany = 50000;
    for (int i = 0; i < kMany; ++i) text += "allow\tsite\th" + std::to_string(i) + ".example\n";
    // Blocks for the even sites, appended in descending order, so each repeat lies far from its
    // first line and the repeats come out of order.
    for (int i = kMany; i-- > 0;) {
        if (i % 2 == 0) text += "block\tsite\th" + std::to_string(i) + ".example\n";
    }
    // The same target in another scope is another rule.
    text += "block\tpage\th1.example\n"
            "allow\tprogram\tC:\\Tools\\X.exe\n"
            "block\tprogram\tc:\\tools\\x.EXE\n";
    const ParsedRulesFile parsed = ParseRulesFile(text);
    // 50,000 sites plus one page and one program. The two program lines lower-case to the same
    // path, so they make one rule.
    ASSERT_EQ(parsed.rules.size(), static_cast<std::size_t>(kMany) + 2);
    // Each site keeps the place of its first line but takes the action of its last: even ones are
    // blocked, still in ascending order despite the reversed block lines.
    for (int i = 0; i < kMany; ++i) {
        const PortableRule& rule = parsed.rules[static_cast<std::size_t>(i)];
        ASSERT_EQ(rule.target, "h" + std::to_string(i) + ".example");
        ASSERT_EQ(rule.action, i % 2 == 0 ? RuleAction::Block : RuleAction::Allow) << i;
    }
    EXPECT_EQ(parsed.rules[kMany], (PortableRule{RuleAction::Block, PortableScope::Page, "h1.example"}));
    // The later block replaces the earlier allow for the same lower-cased path.
    EXPECT_EQ(parsed.rules[kMany + 1],
              (PortableRule{RuleAction::Block, PortableScope::Program, "c:\\tools\\x.exe"}));
}

TEST(RulesFileTest, AFileOfMoreRulesThanItMayHoldIsRefusedWhole) {
    std::string text(kRulesFileHeader);
    text += "\n";
    // Targets repeat every 1000, so merging leaves only 1000 distinct rules; the limit therefore
    // counts rule lines read, not rules kept.
    for (std::size_t i = 0; i < kMaxRulesPerFile; ++i) text += "block\tsite\th" + std::to_string(i % 1000) + ".x\n";
    EXPECT_FALSE(ParseRulesFile(text).error) << "as many as it may hold";
    // The bad line and the comment do not count towards the limit. The one further rule line does,
    // and the whole file is refused with no rules.
    text += "bad\n# a comment\nblock\tsite\tone-more.x\n";
    const ParsedRulesFile parsed = ParseRulesFile(text);
    ASSERT_TRUE(parsed.error);
    EXPECT_EQ(*parsed.error, "more than 200,000 rules, more than one file may hold");
    EXPECT_TRUE(parsed.rules.empty());
}

TEST(RulesFileTest, AReadThatIsToldToStopStopsEarly) {
    std::string text(kRulesFileHeader);
    text += "\n";
    for (int i = 0; i < 100000; ++i) text += "block\tsite\th" + std::to_string(i) + ".x\n";
    std::size_t heard = 0;
    // Progress comes as (done, total). Returning false on the third call stops the read with fewer
    // than a fifth of the 100,000 rules taken.
    const ParsedRulesFile parsed = ParseRulesFile(text, [&](std::size_t done, std::size_t total) {
        EXPECT_LE(done, total);
        return ++heard < 3;
    });
    EXPECT_TRUE(parsed.stopped);
    EXPECT_LT(parsed.rules.size(), 20000u);
    // PlanImport takes its own callback and, told to stop at once, stops with fewer than 1000 adds
    // planned.
    const ImportPlan plan = PlanImport(
        ParseRulesFile(text), [](PortableScope, const std::string&) { return StoredRule::None; },
        [](std::size_t, std::size_t) { return false; });
    EXPECT_TRUE(plan.stopped);
    EXPECT_LT(plan.add.size(), 1000u);
}

// Before Yes the user sees what the file lets through and what it turns
// round: by name, the first few of each, and how many more.
TEST(RulesFileTest, TheDetailsNameTheAllowsAndTheChanges) {
    const auto stored = [](PortableScope scope, const std::string& target) {
        if (scope == PortableScope::Site && target.starts_with("was-blocked")) return StoredRule::Block;
        if (scope == PortableScope::Page && target.starts_with("http://was-allowed")) return StoredRule::Allow;
        if (scope == PortableScope::Page && target.starts_with("http://odd")) return StoredRule::Other;
        return StoredRule::None;
    };
    const std::string header = std::string(kRulesFileHeader) + "\n";
    const std::string longPage = "http://long.example/" + std::string(120, 'a');
    // Details lists only allows and changes, so blocks alone give empty text and the blocked
    // no.example is left out. Each section shows its first five entries, then "and N more": 7
    // allows give "and 2 more", 6 changes "and 1 more". A blank line separates the sections, and a
    // change shows the stored state and the new one. A page longer than 100 characters is cut to
    // its first 100 and followed by a marker.
    const struct {
        const char* name;
        std::string lines;
        std::string details;
    } cases[] = {
        {"blocks alone", "block\tpage\thttp://a.example/\nblock\tsite\tb.example\n", ""},
        {"an allow of each scope",
         "allow\tpage\thttp://a.example/\nblock\tsite\tno.example\nallow\tsite\tb.example\n"
         "allow\tprogram\tc:\\tools\\iexplore.exe\n",
         "Pop-ups to be allowed:\n    the page http://a.example/\n    every page of the site b.example\n"
         "    every page shown in the program c:\\tools\\iexplore.exe"},
        {"changes either way",
         "allow\tsite\twas-blocked.example\nblock\tpage\thttp://was-allowed.example/\n"
         "allow\tpage\thttp://odd.example/\n",
         "Rules to be changed:\n    every page of the site was-blocked.example: blocked, to be allowed\n"
         "    the page http://was-allowed.example/: allowed, to be blocked\n"
         "    the page http://odd.example/: neither allowed nor blocked, to be allowed"},
        {"many of both",
         [] {
             std::string lines;
             for (int i = 0; i < 7; ++i) lines += "allow\tsite\tn" + std::to_string(i) + ".example\n";
             for (int i = 0; i < 6; ++i) lines += "allow\tsite\twas-blocked" + std::to_string(i) + ".example\n";
             return lines;
         }(),
         "Pop-ups to be allowed:\n    every page of the site n0.example\n    every page of the site n1.example\n"
         "    every page of the site n2.example\n    every page of the site n3.example\n"
         "    every page of the site n4.example\n    and 2 more\n\n"
         "Rules to be changed:\n"
         "    every page of the site was-blocked0.example: blocked, to be allowed\n"
         "    every page of the site was-blocked1.example: blocked, to be allowed\n"
         "    every page of the site was-blocked2.example: blocked, to be allowed\n"
         "    every page of the site was-blocked3.example: blocked, to be allowed\n"
         "    every page of the site was-blocked4.example: blocked, to be allowed\n    and 1 more"},
        {"a long name is cut short", "allow\tpage\t" + longPage + "\n",
         "Pop-ups to be allowed:\n    the page " + longPage.substr(0, 100) + "\xE2\x80\xA6"},
    };
    for (const auto& c : cases) {
        const ImportPlan plan = PlanImport(ParseRulesFile(header + c.lines), stored);
        EXPECT_EQ(plan.Details(), c.details) << c.name;
    }
}


// FailingRegistry lets a test make a chosen write fail. store is built from reg, and reg from fake
// and clock, so the member order must stay as it is.
class StoredRulesTest : public ::testing::Test {
protected:
    FailingRegistry fake;
    FakeClock clock;
    RegistryAccess reg{fake, clock};
    SiteStore store{reg};

    // Two allowed pages, a blocked site and a blocked program, plus a raw BlockStatus of 7 under a
    // page key, which is neither Allow nor Block.
    void Seed() {
        store.RememberRule("http://kept.example/", BlockStatus::Allow);
        store.RememberRule("http://switched.example/", BlockStatus::Allow);
        store.RememberSiteRule("switched.example", BlockStatus::Block);
        store.RememberProgramRule("c:\\tools\\switched.exe", BlockStatus::Block);
        // Neither action: no rule to the decision, none in a file.
        fake.SetValue(Root::CurrentUser, "Software\\Fendrel\\http://odd.example/", "BlockStatus", DwordData(7),
                      false);
    }
    // A name no line of the file can hold.
    void SeedUnwritable() { store.RememberRule("http://tab.example/\tx", BlockStatus::Block); }
    // Everything that decides, as text: the user's rules and the odd value.
    std::string State() {
        // The odd value is read raw, since UserRules leaves it out.
        return FormatRulesFile(UserRules(store)) + "odd=" + store.ReadRule("http://odd.example/");
    }
};

TEST_F(StoredRulesTest, ExportHoldsEveryUserRuleAndNothingThatIsNoRule) {
    Seed();
    SeedUnwritable();
    const std::vector<PortableRule> expected = {
        {RuleAction::Allow, PortableScope::Page, "http://kept.example/"},
        {RuleAction::Allow, PortableScope::Page, "http://switched.example/"},
        {RuleAction::Block, PortableScope::Site, "switched.example"},
        {RuleAction::Block, PortableScope::Program, "c:\\tools\\switched.exe"},
    };
    // The tab-holding page and the odd value are left out; the rest come pages first, then the
    // site, then the program.
    EXPECT_EQ(UserRules(store), expected);
}

TEST_F(StoredRulesTest, AnImportWritesEveryRuleOrNoneWhicheverWriteFails) {
    const std::string file = std::string(kRulesFileHeader) +
                             "\n"
                             "allow\tpage\thttp://kept.example/\n"          // the same
                             "block\tpage\thttp://switched.example/\n"      // changes
                             "allow\tsite\tswitched.example\n"              // changes
                             "allow\tprogram\tc:\\tools\\switched.exe\n"    // changes
                             "block\tpage\thttp://odd.example/\n"           // changes a value that is neither
                             "block\tpage\thttp://new.example/\n"           // added
                             "allow\tsite\tnew.example\n"                   // added
                             "block\tprogram\tc:\\tools\\new.exe\n";        // added
    Seed();
    const std::string before = State();
    const ImportPlan plan = PlanImport(ParseRulesFile(file), store);
    ASSERT_EQ(plan.Summary(), "3 rules to add, 4 to change");
    const std::size_t writes = plan.add.size() + plan.change.size();
    // Fail each write the import makes in turn, seven here. writes is reset so failAt counts from
    // this import's first write, and failAt is cleared afterwards so the last ApplyImport below
    // runs without a failure.
    for (std::size_t failAt = 1; failAt <= writes; ++failAt) {
        SCOPED_TRACE(failAt);
        fake.writes = 0;
        fake.failAt = static_cast<int>(failAt);
        const ImportOutcome outcome = ApplyImport(store, plan);
        fake.failAt = 0;
        EXPECT_FALSE(outcome.Done());
        EXPECT_EQ(outcome.notUndone, 0u);
        EXPECT_NE(outcome.Why().find("could not be saved: Windows refused the change."), std::string::npos)
            << outcome.Why();
        // The odd value was no rule and is none again: the decision reads the same.
        const std::string after = State();
        // Rules are compared only up to "odd="; the odd value is checked separately, only for not
        // reading as a block.
        EXPECT_EQ(after.substr(0, after.find("odd=")), before.substr(0, before.find("odd=")));
        EXPECT_NE(store.ReadRule("http://odd.example/"), "002");
        // None of the three adds may survive the failed import.
        EXPECT_EQ(store.ReadRule("http://new.example/"), kNotFound);
        EXPECT_EQ(store.ReadSiteRule("new.example"), kNotFound);
        EXPECT_FALSE(store.ReadProgramRule("c:\\tools\\new.exe"));
    }
    // With no failure the import completes, a fresh plan finds nothing to do, and the now-blocked
    // odd page reads "002".
    EXPECT_TRUE(ApplyImport(store, plan).Done());
    EXPECT_EQ(PlanImport(ParseRulesFile(file), store).Summary(), "0 rules to add, 0 to change");
    EXPECT_EQ(store.ReadRule("http://odd.example/"), "002");
}

// Every key and value below a path, as text, to compare a registry with itself.
std::string Tree(IRegistry& registry, Root root, const std::string& path) {
    std::string out = path + "\n";
    for (std::uint32_t i = 0;; ++i) {
        const auto value = registry.EnumValue(root, path, i, 4096);
        if (!value) break;
        out += "  " + value->name + "=" + RegDataText(value->data, true) + "\n";
    }
    for (std::uint32_t i = 0;; ++i) {
        const auto sub = registry.EnumKey(root, path, i);
        if (!sub) break;
        out += Tree(registry, root, path + "\\" + *sub);
    }
    return out;
}

// A failed import leaves the registry as it found it, keys and values it
// never wrote included, whatever its first rules named.
TEST_F(StoredRulesTest, AFailedImportLeavesEveryKeyItDidNotWrite) {
    // A page 300 characters past its prefix is read as a rule, but its write fails, so each import
    // fails after writing the pages listed before it.
    const std::string tooLong = "http://long.example/" + std::string(300, 'x');
    const struct {
        const char* name;
        std::vector<std::string> pages;  // written in this order, then the page that cannot be
    } cases[] = {
        {"another program's key", {"OtherApp\\Window"}},
        {"another program's parent key", {"OtherApp"}},
        {"below another program's key", {"OtherApp\\Window\\x"}},
        {"the parent of other pages", {"nest"}},
        {"a page beside another in a nest", {"nest\\other"}},
        {"fresh nested keys", {"a\\b\\c"}},
        {"a page that exists, then a fresh one", {"http://kept.example/", "http://new.example/"}},
        {"a value that is neither action", {"http://odd.example/"}},
        {"two fresh pages sharing keys", {"p\\q", "p\\r\\s"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh registry per case, so one case's rollback cannot hide another case's leftovers.
        FailingRegistry fresh;
        RegistryAccess access{fresh, clock};
        const SiteStore home{access};
        home.RememberRule("http://kept.example/", BlockStatus::Block);
        home.RememberRule("nest\\page", BlockStatus::Allow);
        fresh.SetValue(Root::CurrentUser, "Software\\Fendrel\\OtherApp\\Window", "Left", DwordData(10), false);
        fresh.SetValue(Root::CurrentUser, "Software\\Fendrel\\http://odd.example/", "BlockStatus", DwordData(7),
                       false);
        const std::string before = Tree(fresh, Root::CurrentUser, "Software");
        std::string file = std::string(kRulesFileHeader) + "\n";
        for (const auto& page : c.pages) file += "allow\tpage\t" + page + "\n";
        file += "allow\tpage\t" + tooLong + "\n";
        const ParsedRulesFile parsed = ParseRulesFile(file);
        // The long page is among the parsed rules, so the failure comes from writing, not from
        // parsing.
        ASSERT_EQ(parsed.rules.size(), c.pages.size() + 1);
        const ImportOutcome outcome = ApplyImport(home, PlanImport(parsed, home));
        EXPECT_FALSE(outcome.Done());
        EXPECT_EQ(outcome.notUndone, 0u);
        // The whole Software tree must match the dump taken before the import, OtherApp's key and
        // the odd value included.
        EXPECT_EQ(Tree(fresh, Root::CurrentUser, "Software"), before);
    }
}

// A value that could not be read before the import wrote over it cannot be
// put back: the import says so instead of calling everything undone.
TEST_F(StoredRulesTest, AFailedImportSaysWhatItCouldNotPutBack) {
    // A string of kRegistryBufferBytes + 1 characters is too large to read, so the old value is
    // lost once the import writes over it, and the rollback counts it as not undone.
    fake.SetValue(Root::CurrentUser, "Software\\Fendrel\\http://big.example/", "BlockStatus",
                  StringData(std::string(kRegistryBufferBytes + 1, '7')), false);
    std::string file = std::string(kRulesFileHeader) + "\n";
    file += "allow\tpage\thttp://big.example/\n";
    file += "allow\tpage\thttp://long.example/" + std::string(300, 'x') + "\n";
    const ImportOutcome outcome = ApplyImport(store, PlanImport(ParseRulesFile(file), store));
    EXPECT_FALSE(outcome.Done());
    EXPECT_EQ(outcome.notUndone, 1u);
}

// A page's rule never goes where something other than rules is kept.
TEST_F(StoredRulesTest, APageRuleNeverGoesIntoAKeyHoldingOtherData) {
    // The Window key holds other data, so it, its parent and a key below it are refused for page
    // rules. An existing rule's parent, a new key beside that rule and fresh nested keys are
    // accepted.
    fake.SetValue(Root::CurrentUser, "Software\\Fendrel\\OtherApp\\Window", "Left", DwordData(10), false);
    store.RememberRule("nest\\page", BlockStatus::Allow);
    const struct {
        const char* page;
        RegStatus expected;
    } cases[] = {
        {"OtherApp\\Window", RegStatus::Refused},
        {"OtherApp", RegStatus::Refused},
        {"OtherApp\\Window\\x", RegStatus::Refused},
        {"nest", RegStatus::Ok},
        {"nest\\page2", RegStatus::Ok},
        {"fresh\\deep", RegStatus::Ok},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(store.RememberRule(c.page, BlockStatus::Block), c.expected) << c.page;
    }
    // The refused writes must leave no BlockStatus in the Window key.
    EXPECT_EQ(fake.QueryValue(Root::CurrentUser, "Software\\Fendrel\\OtherApp\\Window", "BlockStatus", 16).Status(),
              RegStatus::Missing);
}

}  // namespace
}  // namespace zemla::test

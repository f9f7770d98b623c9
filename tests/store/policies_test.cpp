#include <gtest/gtest.h>

#include <algorithm>

#include "fake_registry.h"
#include "store/policies.h"
#include "store/registry.h"

namespace zemla::test {
namespace {

class PoliciesTest : public ::testing::Test {
protected:
    void Set(Root root, std::string_view name, std::uint32_t value) {
        (void)registry_.SetValue(root, kPolicyKey, name, DwordData(value), false);
    }
    void Pattern(Root root, std::string_view list, std::string_view entry, std::string_view text) {
        (void)registry_.SetValue(root, std::string(kPolicyKey) + "\\" + std::string(list), entry,
                                 StringData(text), false);
    }
    FakeRegistry registry_;
};

TEST_F(PoliciesTest, NothingSetLeavesEverythingToTheUser) {
    const Policies p = Policies::Read(registry_);
    EXPECT_FALSE(p.Any());
    EXPECT_EQ(p.Judge("http://any.example/"), PolicyVerdict::None);
    EXPECT_TRUE(p.Allows(Policy::AllowUserRules));
    EXPECT_EQ(p.Forced(Setting::Action), std::nullopt);
}

TEST_F(PoliciesTest, TheMachineWinsWhereBothSetAValueOrAList) {
    Set(Root::LocalMachine, "AskBeforeBlocking", 0);
    Set(Root::CurrentUser, "AskBeforeBlocking", 1);
    Set(Root::CurrentUser, "PlaySound", 1);
    Pattern(Root::LocalMachine, "PopupsBlockedForUrls", "1", "ads.example");
    Pattern(Root::CurrentUser, "PopupsBlockedForUrls", "1", "news.example");
    Pattern(Root::CurrentUser, "PopupsAllowedForUrls", "1", "intranet.example");
    const Policies p = Policies::Read(registry_);
    EXPECT_EQ(p.Forced(Setting::Action), false);
    EXPECT_EQ(p.Value(Policy::AskBeforeBlocking)->from, PolicyScope::Machine);
    EXPECT_EQ(p.Forced(Setting::Sound), true);
    EXPECT_EQ(p.Value(Policy::PlaySound)->from, PolicyScope::User);
    EXPECT_EQ(p.Judge("http://ads.example/"), PolicyVerdict::Block);
    EXPECT_EQ(p.Judge("http://news.example/"), PolicyVerdict::None) << "the machine's list is the list";
    EXPECT_EQ(p.Judge("http://intranet.example/"), PolicyVerdict::Allow);
}

TEST_F(PoliciesTest, TheMostSpecificPatternDecidesAndABlockWinsATie) {
    Pattern(Root::LocalMachine, "PopupsBlockedForUrls", "1", "*");
    Pattern(Root::LocalMachine, "PopupsAllowedForUrls", "1", "[*.]corp.example");
    Pattern(Root::LocalMachine, "PopupsBlockedForUrls", "2", "ads.corp.example");
    Pattern(Root::LocalMachine, "PopupsAllowedForUrls", "2", "ads.corp.example/ok/");
    Pattern(Root::LocalMachine, "PopupsAllowedForUrls", "3", "tie.example");
    Pattern(Root::LocalMachine, "PopupsBlockedForUrls", "3", "tie.example");
    const Policies p = Policies::Read(registry_);
    struct Case {
        const char* page;
        PolicyVerdict verdict;
    };
    const Case cases[] = {
        {"http://elsewhere.example/", PolicyVerdict::Block},
        {"http://www.corp.example/", PolicyVerdict::Allow},
        {"http://ads.corp.example/", PolicyVerdict::Block},
        {"http://ads.corp.example/ok/page", PolicyVerdict::Allow},
        {"http://tie.example/", PolicyVerdict::Block},
        {"about:blank", PolicyVerdict::None},
    };
    for (const auto& c : cases) EXPECT_EQ(p.Judge(c.page), c.verdict) << c.page;
}

TEST_F(PoliciesTest, WhatCannotBeReadIsSkippedWithItsReasonNeverAReasonToStop) {
    Pattern(Root::LocalMachine, "PopupsAllowedForUrls", "1", "good.example");
    Pattern(Root::LocalMachine, "PopupsAllowedForUrls", "2", "bad example");
    Pattern(Root::LocalMachine, "PopupsAllowedForUrls", "first", "named.example");
    (void)registry_.SetValue(Root::LocalMachine, std::string(kPolicyKey) + "\\PopupsAllowedForUrls", "3",
                             DwordData(7), false);
    Pattern(Root::LocalMachine, "PopupsAllowedForUrls", "4", std::string(5000, 'a'));
    Set(Root::LocalMachine, "DefaultPopupsSetting", 9);  // out of range: not set
    const Policies p = Policies::Read(registry_);
    ASSERT_EQ(p.Rules().size(), 1u);
    EXPECT_EQ(p.Rules()[0].text, "good.example");
    ASSERT_EQ(p.Skipped().size(), 4u);
    for (const auto& s : p.Skipped()) EXPECT_FALSE(s.why.empty()) << s.valueName;
    EXPECT_EQ(p.Value(Policy::DefaultPopupsSetting), std::nullopt);
}

// A list is read up to its cap; the rest is one skipped row that says why.
TEST_F(PoliciesTest, AListPastItsCapIsCutWithTheReasonShown) {
    for (std::size_t i = 1; i <= kMaxPolicyEntries + 5; ++i) {
        Pattern(Root::LocalMachine, "PopupsBlockedForUrls", std::to_string(i), "host" + std::to_string(i) + ".example");
    }
    Pattern(Root::LocalMachine, "PopupsAllowedForUrls", "1", std::string(kMaxPatternLength + 1, 'a'));
    Pattern(Root::LocalMachine, "PopupsAllowedForUrls", "2", "*");
    const Policies p = Policies::Read(registry_);
    EXPECT_EQ(p.Rules().size(), kMaxPolicyEntries + 1);
    ASSERT_EQ(p.Skipped().size(), 2u);
    for (const auto& s : p.Skipped()) EXPECT_FALSE(s.why.empty()) << s.valueName;
    EXPECT_TRUE(std::any_of(p.Skipped().begin(), p.Skipped().end(),
                            [](const SkippedPattern& s) { return s.why.find("5 entries") != std::string::npos; }));
    EXPECT_EQ(p.Judge("http://host1000.example/"), PolicyVerdict::Block);
    EXPECT_EQ(p.Judge("http://host1001.example/"), PolicyVerdict::Allow);
    // Every-host patterns reach a page whose host does not read.
    EXPECT_EQ(p.Judge("http://example.com:99999/"), PolicyVerdict::Allow);
}

TEST_F(PoliciesTest, ManyPatternsJudgeAsEachPatternHeldAgainstThePageWould) {
    // Hosts a page meets through its own name, the names above it and every
    // host, mixed with many that it never meets.
    int n = 0;
    auto add = [&](std::string_view list, const std::string& text) {
        Pattern(Root::LocalMachine, list, std::to_string(++n), text);
    };
    for (int i = 0; i < 300; ++i) add("PopupsBlockedForUrls", "site" + std::to_string(i) + ".example");
    add("PopupsBlockedForUrls", "[*.]deep.example");
    add("PopupsAllowedForUrls", "[*.]b.deep.example");
    add("PopupsBlockedForUrls", "a.b.deep.example/ads/");
    add("PopupsAllowedForUrls", "https://*:8443");
    add("PopupsAllowedForUrls", "[::1]");
    const Policies p = Policies::Read(registry_);
    const char* pages[] = {"http://site7.example/", "http://x.site7.example/", "http://deep.example/",
                           "http://a.b.deep.example/", "http://a.b.deep.example/ads/x",
                           "https://elsewhere.example:8443/", "http://[::1]/", "http://deep.example.other/"};
    for (const char* page : pages) {
        // Every pattern against the page, the most specific first, a block at a tie.
        PolicyVerdict expected = PolicyVerdict::None;
        std::optional<PatternWeight> best;
        for (const PolicyRule& rule : p.Rules()) {
            if (!PatternMatches(rule.pattern, page)) continue;
            const PatternWeight w = Weight(rule.pattern);
            if (!best || w > *best || (w == *best && rule.block)) {
                best = w;
                expected = rule.block ? PolicyVerdict::Block : PolicyVerdict::Allow;
            }
        }
        EXPECT_EQ(p.Judge(page), expected) << page;
    }
    EXPECT_EQ(p.Judge("http://a.b.deep.example/"), PolicyVerdict::Allow);
    EXPECT_EQ(p.Judge("http://a.b.deep.example/ads/x"), PolicyVerdict::Block);
}

TEST_F(PoliciesTest, EveryLockedOptionNamesASettingOfTheTable) {
    for (const PolicySpec& spec : kPolicies) {
        if (!spec.forces) continue;
        EXPECT_EQ(spec.kind, PolicyKind::Flag) << spec.name;
        EXPECT_EQ(SpecOf(*spec.forces).type, SettingType::Flag) << spec.name;
    }
}

}  // namespace
}  // namespace zemla::test

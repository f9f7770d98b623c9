// The organisation's policies in the decision's order: its patterns before
// the user's rules, its default after the click option and before the
// user's own options, and no bypass key past a window it blocks.
#include <gtest/gtest.h>

#include "engine/popup_decision.h"
#include "engine/verdict.h"
#include "fake_registry.h"
#include "fakes.h"
#include "store/registry.h"
#include "store/site_store.h"

namespace zemla::test {
namespace {

using PolicyRule = DecisionState::PolicyRule;

// Each case sets one DecisionState, runs Judge on it alone and checks both the verdict and the
// reason. Per the expected results, policyDefault 1 leads to Allow, 2 to Block, 3 to Ask, and 0
// leaves the user's options to decide.
TEST(VerdictPolicyTest, PoliciesTakeTheirPlaceInTheOrder) {
    // A window opened by a click, as the click option looks for it.
    constexpr std::uint32_t kClick = NewWindowFlags::UserInited | NewWindowFlags::First;
    struct Case {
        const char* name;
        PolicyRule policy;
        int policyDefault;
        std::string_view pageRule, siteRule;
        bool userRules = true;
        bool ask = false;
        bool allowClicks = false;
        std::uint32_t flags = 0;
        std::uint16_t shift = 0;
        bool active = true;
        Judgement expected;
        // The program rule comes last with a None default, so the cases written before it need not
        // name it.
        DecisionState::ProgramRule program = DecisionState::ProgramRule::None;
    };
    using ProgramRule = DecisionState::ProgramRule;
    // Cases that name Shift set shift to 0x8000 and all others 0. The last five cases put the
    // program's rule between the policy block and the click option.
    const Case cases[] = {
        {"a policy block beats the user's allow", PolicyRule::Block, 0, kRuleAllow, "", true, false, false, 0, 0,
         true, {Verdict::Block, Reason::Policy}},
        {"a policy allow beats the user's block", PolicyRule::Allow, 0, kRuleBlock, kRuleBlock, true, false, false, 0,
         0, true, {Verdict::Allow, Reason::Policy}},
        {"Shift does not pass a policy block", PolicyRule::Block, 0, "", "", true, false, false, 0, 0x8000, true,
         {Verdict::Block, Reason::Policy}},
        {"Shift passes a policy default block", PolicyRule::None, 2, "", "", true, false, false, 0, 0x8000, true,
         {Verdict::Allow, Reason::BypassKey}},
        {"switched off, a policy block does not apply", PolicyRule::Block, 2, "", "", true, false, false, 0, 0, false,
         {Verdict::Allow, Reason::Deactivated}},
        {"the user's page rule before the policy default", PolicyRule::None, 2, kRuleAllow, "", true, false, false, 0,
         0, true, {Verdict::Allow, Reason::PageRule}},
        {"the user's site rule before the policy default", PolicyRule::None, 1, "", kRuleBlock, true, false, false,
         0, 0, true, {Verdict::Block, Reason::SiteRule}},
        {"rules not read when the organisation says so", PolicyRule::None, 1, kRuleBlock, kRuleBlock, false, false,
         false, 0, 0, true, {Verdict::Allow, Reason::Policy}},
        {"no user rules, no default: the options", PolicyRule::None, 0, kRuleAllow, "", false, false, false, 0, 0,
         true, {Verdict::Block, Reason::Default}},
        {"the click option before the policy default", PolicyRule::None, 2, "", "", true, false, true, kClick, 0,
         true, {Verdict::Allow, Reason::OpenedByClick}},
        {"policy default allow over asking", PolicyRule::None, 1, "", "", true, true, false, 0, 0, true,
         {Verdict::Allow, Reason::Policy}},
        {"policy default block over asking", PolicyRule::None, 2, "", "", true, true, false, 0, 0, true,
         {Verdict::Block, Reason::Policy}},
        {"policy default ask with asking off", PolicyRule::None, 3, "", "", true, false, false, 0, 0, true,
         {Verdict::Ask, Reason::Asked}},
        {"no policy: the options as before", PolicyRule::None, 0, "", "", true, true, false, 0, 0, true,
         {Verdict::Ask, Reason::Asked}},
        {"a policy block beats the program's allow", PolicyRule::Block, 0, "", "", true, false, false, 0, 0, true,
         {Verdict::Block, Reason::Policy}, ProgramRule::Allow},
        {"the program's rule before the click option", PolicyRule::None, 0, "", "", true, false, true, kClick, 0,
         true, {Verdict::Block, Reason::ProgramRule}, ProgramRule::Block},
        {"the program's rule before the policy default", PolicyRule::None, 2, "", "", true, false, false, 0, 0, true,
         {Verdict::Allow, Reason::ProgramRule}, ProgramRule::Allow},
        {"no user rules, no program rule", PolicyRule::None, 0, "", "", false, false, false, 0, 0, true,
         {Verdict::Block, Reason::Default}, ProgramRule::Allow},
        {"Shift passes the program's block", PolicyRule::None, 0, "", "", true, false, false, 0, 0x8000, true,
         {Verdict::Allow, Reason::BypassKey}, ProgramRule::Block},
    };
    for (const auto& c : cases) {
        PopupRequest request;
        request.page = "http://page.example/";
        // When a case gives no flags, the request keeps its own default flags.
        if (c.flags) request.flags = c.flags;
        DecisionState state;
        state.policyRule = c.policy;
        state.policyDefault = c.policyDefault;
        state.pageRule = std::string(c.pageRule);
        state.siteRule = std::string(c.siteRule);
        state.userRules = c.userRules;
        state.askOption = c.ask;
        state.allowClicks = c.allowClicks;
        state.shiftKey = c.shift;
        state.blockingActive = c.active;
        state.programRule = c.program;
        const Judgement got = Judge(request, state);
        EXPECT_EQ(got.verdict, c.expected.verdict) << c.name;
        EXPECT_EQ(got.reason, c.expected.reason) << c.name;
    }
    // This text is what the history stores, as the fixture test below checks.
    EXPECT_EQ(ReasonText(Reason::Policy), "policy");
}

// The decision at work over policies read from a registry: what the
// organisation sets decides, locks the options and is recorded as "policy".
class PopupDecisionPolicyTest : public ::testing::Test {
protected:
    // Policies are written under LocalMachine, and the result of the write is ignored.
    void Policy(std::string_view key, std::string_view name, const RegData& data) {
        (void)registry.SetValue(Root::LocalMachine, key, name, data, false);
    }
    // Members are built in the order they are declared: access, store and decision take references
    // to the members above them, so moving one up would hand over a member not yet built.
    FakeRegistry registry;
    FakeClock clock;
    RegistryAccess access{registry, clock};
    SiteStore store{access};
    FakeKeyboard keys;
    FakePopupHost host;
    FakeSound sound;
    ManualQueue later;
    FakeTicker ticker;
    PopupDecision decision{keys, host, store, sound, "blip.wav", later, ticker};
};

TEST_F(PopupDecisionPolicyTest, WhatTheOrganisationSetsDecidesLocksAndIsRecorded) {
    BlockedHistory history{registry};
    decision.SetHistory(&history);
    Policy(std::string(kPolicyKey) + "\\PopupsBlockedForUrls", "1", StringData("[*.]ads.example"));
    Policy(kPolicyKey, "AllowDeactivate", DwordData(0));
    Policy(kPolicyKey, "AskBeforeBlocking", DwordData(0));
    Policy(kPolicyKey, "DefaultPopupsSetting", DwordData(1));
    // The policies are read once, after all of them are written; a value set later would not be
    // seen.
    const Policies policies = Policies::Read(registry);
    // The policies are passed by address and stay alive to the end of the test.
    decision.SetPolicies(&policies);

    (void)store.RememberRule("http://www.ads.example/", BlockStatus::Allow);
    // The setting to not block is ignored: ads.example is still cancelled.
    host.blocking = false;  // switched off in the window: the lock holds it on
    // Asking is ignored, so host.prompts stays 0.
    host.ask = true;        // ticked in the window: the lock holds it off
    struct Case {
        const char* page;
        bool cancel;
        Reason reason;
    } const cases[] = {
        {"http://www.ads.example/", true, Reason::Policy},
        {"http://news.example/", false, Reason::Policy},
    };
    for (const auto& c : cases) {
        bool cancel = false;
        const Judgement j = decision.DecideNewWindow(c.page, cancel);
        EXPECT_EQ(cancel, c.cancel) << c.page;
        EXPECT_EQ(j.reason, c.reason) << c.page;
    }
    // The policy decided both pages, so no prompt was shown.
    EXPECT_EQ(host.prompts, 0);
    // The record reaches the registry only after Flush and the queued work have both run.
    decision.Flush();
    later.RunAll();
    const auto records = history.Load();
    // Only the cancelled ads.example page is recorded; the allowed news.example page leaves no
    // entry.
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].page, "http://www.ads.example/");
    EXPECT_EQ(records[0].reason, "policy");
}

// With AllowUserRules 0, the page allow and the viewer allow are both ignored. With no default
// set, the options decide, and blocking is the outcome, as in the table case "no user rules, no
// default".
TEST_F(PopupDecisionPolicyTest, WithoutUserRulesTheStoreIsNotAskedForThem) {
    const HostProgramRef viewer = NameHostProgram("c:\\apps\\viewer.exe", "Viewer");
    (void)store.RememberRule("http://news.example/", BlockStatus::Allow);
    (void)store.RememberProgramRule(viewer->rule, BlockStatus::Allow);
    (void)registry.SetValue(Root::CurrentUser, kPolicyKey, "AllowUserRules", DwordData(0), false);
    const Policies policies = Policies::Read(registry);
    decision.SetPolicies(&policies);
    // The count is taken after Policies::Read, so only reads made while deciding would change it.
    const int before = registry.calls;
    // The first pass has no program and the second has the viewer, which has an allow rule of its
    // own.
    for (const HostProgramRef& program : {HostProgramRef{}, viewer}) {
        PopupRequest request;
        request.page = "http://news.example/";
        request.program = program;
        bool cancel = false;
        const Judgement j = decision.Decide(request, cancel);
        EXPECT_TRUE(cancel) << "the user's allow does not count, nor the program's";
        EXPECT_EQ(j.reason, Reason::Default);
    }
    // This shows the store's rules are skipped, not read and then set aside.
    EXPECT_EQ(registry.calls, before) << "nothing read while the browser waits";

    // Asked, the prompt hears that no rule may be made.
    host.ask = true;
    bool userRules = true;
    HostProgramRef asked;
    // The callback runs while the prompt is up and reads what the decision is asking about at that
    // moment.
    host.onPrompt = [&](FakePopupHost&) {
        userRules = decision.AskingAbout().userRules;
        asked = decision.AskingAbout().program;
    };
    PopupRequest request;
    request.page = "http://news.example/";
    request.program = viewer;
    (void)registry.SetValue(Root::CurrentUser, kPolicyKey, "AskBeforeBlocking", DwordData(1), false);
    const Policies asking = Policies::Read(registry);
    decision.SetPolicies(&asking);
    bool cancel = false;
    (void)decision.Decide(request, cancel);
    EXPECT_EQ(host.prompts, 1);
    // AllowUserRules 0 still holds in the second read, so the prompt may not offer to make a rule.
    EXPECT_FALSE(userRules);
    // The program is still passed to the prompt even though its rule does not count.
    EXPECT_EQ(asked, viewer);
}

}  // namespace
}  // namespace zemla::test

// The organisation's policies in the decision's order: its patterns before
// the user's rules, its default after the click option and before the
// user's own options, and no bypass key past a window it blocks.
#include <gtest/gtest.h>

#include "engine/verdict.h"
#include "store/site_store.h"

namespace zemla::test {
namespace {

using PolicyRule = DecisionState::PolicyRule;

TEST(VerdictPolicyTest, PoliciesTakeTheirPlaceInTheOrder) {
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
    };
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
    };
    for (const auto& c : cases) {
        PopupRequest request;
        request.page = "http://page.example/";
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
        const Judgement got = Judge(request, state);
        EXPECT_EQ(got.verdict, c.expected.verdict) << c.name;
        EXPECT_EQ(got.reason, c.expected.reason) << c.name;
    }
    EXPECT_EQ(ReasonText(Reason::Policy), "policy");
}

}  // namespace
}  // namespace zemla::test

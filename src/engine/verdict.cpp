#include "engine/verdict.h"

#include "store/site_store.h"

namespace zemla {

std::string_view ReasonText(Reason reason) {
    switch (reason) {
        case Reason::AlreadyCancelled: return "already cancelled";
        case Reason::BypassKey: return "bypass key";
        case Reason::Deactivated: return "deactivated";
        case Reason::NoAddress: return "no page address";
        case Reason::PageRule: return "page rule";
        case Reason::SiteRule: return "site rule";
        case Reason::ProgramRule: return "program rule";
        case Reason::OpenedByClick: return "opened by a click";
        case Reason::OpenedOnce: return "opened once";
        case Reason::PromptBusy: return "prompt busy";
        case Reason::Asked: return "asked";
        case Reason::Default: return "default";
        case Reason::Policy: return "policy";
    }
    return {};
}

bool OpenedByTheUser(std::optional<std::uint32_t> flags) {
    if (!flags || (*flags & NewWindowFlags::Unloading)) return false;
    const bool firstOfAClick = (*flags & NewWindowFlags::UserInited) && (*flags & NewWindowFlags::First);
    return firstOfAClick || (*flags & NewWindowFlags::UserRequested) != 0;
}

Judgement Judge(const PopupRequest& request, const DecisionState& state) {
    // Someone else has stopped the window already: nothing to ask or count.
    if (request.alreadyCancelled) return {Verdict::Allow, Reason::AlreadyCancelled};
    using PolicyRule = DecisionState::PolicyRule;
    // What the organisation blocks, no key lets through.
    const bool policyBlocks = state.blockingActive && request.page && state.policyRule == PolicyRule::Block;
    // Shift held lets the window through.
    if ((state.shiftKey & 0x8000) && !policyBlocks) return {Verdict::Allow, Reason::BypassKey};
    // Ctrl is the advertised bypass; a press since the last query counts too.
    if (state.ctrlKey != 0 && !policyBlocks) return {Verdict::Allow, Reason::BypassKey};
    // Blocking switched off: remembered blocks do not apply either.
    if (!state.blockingActive) return {Verdict::Allow, Reason::Deactivated};
    if (!request.page) {
        // Nothing to key a page's or a site's rule, a count or a prompt by;
        // what needs no page still holds: the rule of the program the
        // browser runs in, a click, and what the organisation wants for
        // pages nothing names.
        using ProgramRule = DecisionState::ProgramRule;
        if (state.userRules && state.programRule == ProgramRule::Block) return {Verdict::Block, Reason::ProgramRule};
        if (state.userRules && state.programRule == ProgramRule::Allow) return {Verdict::Allow, Reason::ProgramRule};
        if (state.allowClicks && OpenedByTheUser(request.flags)) return {Verdict::Allow, Reason::OpenedByClick};
        if (state.policyDefault == 1) return {Verdict::Allow, Reason::Policy};
        if (state.policyDefault == 2) return {Verdict::Block, Reason::Policy};
        return {Verdict::Allow, Reason::NoAddress};
    }
    // The organisation's patterns come before anything the user made.
    if (state.policyRule == PolicyRule::Block) return {Verdict::Block, Reason::Policy};
    if (state.policyRule == PolicyRule::Allow) return {Verdict::Allow, Reason::Policy};
    if (state.userRules) {
        // A remembered rule decides without asking.
        if (state.pageRule == kRuleBlock) return {Verdict::Block, Reason::PageRule};
        if (state.pageRule == kRuleAllow) return {Verdict::Allow, Reason::PageRule};
        // Else the site's rule: the most specific rule wins.
        if (state.siteRule == kRuleBlock) return {Verdict::Block, Reason::SiteRule};
        if (state.siteRule == kRuleAllow) return {Verdict::Allow, Reason::SiteRule};
        // Else the rule of the program the browser runs in: the widest scope.
        using ProgramRule = DecisionState::ProgramRule;
        if (state.programRule == ProgramRule::Block) return {Verdict::Block, Reason::ProgramRule};
        if (state.programRule == ProgramRule::Allow) return {Verdict::Allow, Reason::ProgramRule};
    }
    // A rule the user made stands; otherwise a window the user opened goes
    // through when the option says so.
    if (state.allowClicks && OpenedByTheUser(request.flags)) return {Verdict::Allow, Reason::OpenedByClick};
    // What the organisation wants for pages nothing names, before the
    // user's own options.
    if (state.policyDefault == 1) return {Verdict::Allow, Reason::Policy};
    if (state.policyDefault == 2) return {Verdict::Block, Reason::Policy};
    const bool ask = state.policyDefault == 3 || (state.policyDefault == 0 && state.askOption);
    // A second request while the prompt is open cannot get a prompt of its
    // own: it is decided as if asking were off.
    if (state.promptOpen) return {Verdict::Block, Reason::PromptBusy};
    if (ask) return {Verdict::Ask, Reason::Asked};
    return {Verdict::Block, Reason::Default};
}

}  // namespace zemla

#pragma once
// The pop-up decision as a pure function: one new-window request and the
// state it meets give a verdict with its reason. Nothing here reads the
// keyboard, the registry or a window; PopupDecision gathers what is read and
// applies what follows.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace zemla {

enum class Verdict { Allow, Block, Ask };

// Why a request got its verdict, in the order the decision looks.
enum class Reason {
    AlreadyCancelled,  // another handler stopped it before us: left alone
    BypassKey,         // Shift held, or Ctrl pressed
    Deactivated,       // blocking is switched off
    NoAddress,         // the page's address could not be read
    PageRule,          // the page's remembered rule
    SiteRule,          // no page rule: the rule of the page's site
    PromptBusy,        // the prompt is open for another request
    Asked,             // the user answered the prompt
    Default,           // no rule, asking off: blocked
};

std::string_view ReasonText(Reason reason);

struct Judgement {
    Verdict verdict = Verdict::Allow;
    Reason reason = Reason::Default;
    friend bool operator==(const Judgement&, const Judgement&) = default;
};

// One new-window request as the browser raised it.
struct PopupRequest {
    std::optional<std::string> page;  // the address of the page that asked
    bool alreadyCancelled = false;    // Cancel was true when it reached us
};

// What the decision reads at the moment of the request.
struct DecisionState {
    std::uint16_t shiftKey = 0;  // GetAsyncKeyState(VK_SHIFT)
    std::uint16_t ctrlKey = 0;   // GetAsyncKeyState(VK_CONTROL)
    bool blockingActive = true;
    bool askOption = false;
    bool promptOpen = false;
    std::string pageRule;  // the page's rule as stored: "001", "002", anything else
    std::string siteRule;  // the rule of the page's site, the same way (empty: none)
};

Judgement Judge(const PopupRequest& request, const DecisionState& state);

}  // namespace zemla

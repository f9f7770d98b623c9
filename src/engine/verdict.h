#pragma once
// The pop-up decision as a pure function: one new-window request and the
// state it meets give a verdict with its reason. Nothing here reads the
// keyboard, the registry or a window; PopupDecision gathers what is read and
// applies what follows.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "engine/host_program.h"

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
    ProgramRule,       // no page or site rule: the rule of the program the browser runs in
    OpenedByClick,     // the user asked for the window, and the option lets such windows through
    OpenedOnce,        // the user chose "Open once" for this window a moment ago
    PromptBusy,        // the prompt is open for another request
    Asked,             // the user answered the prompt
    Default,           // no rule, asking off: blocked
    Policy,            // the organisation's pattern, or its default for pages without a rule
};

std::string_view ReasonText(Reason reason);

struct Judgement {
    Verdict verdict = Verdict::Allow;
    Reason reason = Reason::Default;
    friend bool operator==(const Judgement&, const Judgement&) = default;
};

// NewWindow3's flags (NWMF_*) that the decision reads.
namespace NewWindowFlags {
inline constexpr std::uint32_t Unloading = 0x0001;      // the page is going away
inline constexpr std::uint32_t UserInited = 0x0002;     // raised while the user acted
inline constexpr std::uint32_t First = 0x0004;          // the first window of that action
inline constexpr std::uint32_t UserRequested = 0x0080;  // the user asked for it (a link's own target)
}  // namespace NewWindowFlags

// Which browser event carried the request; a browser may raise both for one
// request.
enum class NewWindowEvent { NewWindow2, NewWindow3 };

// One new-window request as the browser raised it.
struct PopupRequest {
    std::optional<std::string> page;  // the address of the page that asked
    bool alreadyCancelled = false;    // Cancel was true when it reached us
    std::optional<std::string> destination;  // where the window would go (NewWindow3)
    std::optional<std::uint32_t> flags;      // NewWindow3's flags
    NewWindowEvent event = NewWindowEvent::NewWindow2;
    const void* source = nullptr;  // the browser's identity
    HostProgramRef program;        // the program it runs in; nothing for Internet Explorer
};

// The flags say the user opened the window: the first window of a click, or
// one the user asked for outright; never one raised as the page goes away.
bool OpenedByTheUser(std::optional<std::uint32_t> flags);

// What the decision reads at the moment of the request.
struct DecisionState {
    std::uint16_t shiftKey = 0;  // GetAsyncKeyState(VK_SHIFT)
    std::uint16_t ctrlKey = 0;   // GetAsyncKeyState(VK_CONTROL)
    bool blockingActive = true;
    bool askOption = false;
    bool promptOpen = false;
    std::string pageRule;  // the page's rule as stored: "001", "002", anything else
    std::string siteRule;  // the rule of the page's site, the same way (empty: none)
    // The rule of the program the browser runs in.
    enum class ProgramRule { None, Allow, Block } programRule = ProgramRule::None;
    bool allowClicks = false;  // "Let through windows I open with a click"
    // What the organisation set: the most specific matching pattern, and
    // what pages that nothing names get (1 allow, 2 block, 3 ask; 0 none).
    enum class PolicyRule { None, Allow, Block } policyRule = PolicyRule::None;
    int policyDefault = 0;
    bool userRules = true;  // the organisation lets the user's rules count (a program's too)
};

Judgement Judge(const PopupRequest& request, const DecisionState& state);

}  // namespace zemla

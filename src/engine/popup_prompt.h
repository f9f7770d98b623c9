#pragma once
// frmPopup: the prompt's side of a decision, and its answer: Allow or Block,
// remembered for the page, its site or its program when asked.
#include "engine/popup_ports.h"
#include <optional>
#include <string>
#include <utility>

#include "engine/host_program.h"
#include "store/site_host.h"
#include "store/site_store.h"

namespace zemla {

// The pop-up prompt: modal, returns after the user answered or closed it.
class IPromptView {
public:
    virtual ~IPromptView() = default;
    virtual void ShowModal() = 0;
};

// What a remembered answer covers: the page (as always), its whole site, or
// the program the browser runs in.
enum class RuleScope { Page, Site, Program };

// What the prompt asks and remembers: the page's address and, when it has
// one, its site; the program of a browser hosted by another program.
struct PromptSubject {
    std::string page;
    std::optional<std::string> site;
    HostProgramRef program;
    explicit PromptSubject(std::string url, HostProgramRef host = nullptr)
        : page(std::move(url)), site(SiteHost(page)), program(std::move(host)) {}
    // What a remembered answer of this scope is remembered for, in the
    // user's words.
    std::string For(RuleScope scope) const {
        if (scope == RuleScope::Program && program) return program->name;
        return scope == RuleScope::Site && site ? *site : page;
    }
};

// The answer holds for the request whatever becomes of remembering it; the
// result says whether the rule was stored. A page without a site is
// remembered as a page, and so is a program's scope without a program.
inline RegStatus AnswerPrompt(bool block, bool remember, RuleScope scope, IPopupHost& host,
                              const PromptSubject& subject, const SiteStore& store) {
    RegStatus stored = RegStatus::Ok;
    if (remember) {
        const BlockStatus status = block ? BlockStatus::Block : BlockStatus::Allow;
        if (scope == RuleScope::Program && subject.program) {
            stored = store.RememberProgramRule(subject.program->rule, status);
        } else if (scope == RuleScope::Site && subject.site) {
            stored = store.RememberSiteRule(*subject.site, status);
        } else {
            stored = store.RememberRule(subject.page, status);
        }
    }
    host.SetShouldBlock(block);
    return stored;
}

inline std::string NotRememberedText(const std::string& what, RegStatus why) {
    return "Your choice applies to this pop-up, but it could not be remembered for " + what + ": " +
           std::string(WhyNot(why));
}

}  // namespace zemla

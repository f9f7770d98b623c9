#pragma once
// frmPopup: the prompt's side of a decision, and its answer: Allow or Block,
// remembered for the page when asked.
#include "engine/popup_ports.h"
#include <optional>
#include <string>
#include <utility>

#include "store/site_host.h"
#include "store/site_store.h"

namespace zemla {

// The pop-up prompt: modal, returns after the user answered or closed it.
class IPromptView {
public:
    virtual ~IPromptView() = default;
    virtual void ShowModal() = 0;
};

// What a remembered answer covers: the page (as always), or its whole site.
enum class RuleScope { Page, Site };

// What the prompt asks and remembers: the page's address and, when it has
// one, its site.
struct PromptSubject {
    std::string page;
    std::optional<std::string> site;
    explicit PromptSubject(std::string url) : page(std::move(url)), site(SiteHost(page)) {}
    // What a remembered answer of this scope is remembered for.
    const std::string& For(RuleScope scope) const { return scope == RuleScope::Site && site ? *site : page; }
};

// The answer holds for the request whatever becomes of remembering it; the
// result says whether the rule was stored. A page without a site is
// remembered as a page.
inline RegStatus AnswerPrompt(bool block, bool remember, RuleScope scope, IPopupHost& host,
                              const PromptSubject& subject, const SiteStore& store) {
    RegStatus stored = RegStatus::Ok;
    if (remember) {
        const BlockStatus status = block ? BlockStatus::Block : BlockStatus::Allow;
        stored = scope == RuleScope::Site && subject.site ? store.RememberSiteRule(*subject.site, status)
                                                          : store.RememberRule(subject.page, status);
    }
    host.SetShouldBlock(block);
    return stored;
}

inline std::string NotRememberedText(const std::string& what, RegStatus why) {
    return "Your choice applies to this pop-up, but it could not be remembered for " + what + ": " +
           std::string(WhyNot(why));
}

}  // namespace zemla

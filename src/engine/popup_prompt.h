#pragma once
// frmPopup: the prompt's side of a decision, and its answer: Allow or Block,
// remembered for the page when asked.
#include "engine/popup_ports.h"
#include "store/site_store.h"

namespace zemla {

// The pop-up prompt: modal, returns after the user answered or closed it.
class IPromptView {
public:
    virtual ~IPromptView() = default;
    virtual void ShowModal() = 0;
};

// The answer holds for the request whatever becomes of remembering it; the
// result says whether the rule was stored.
inline RegStatus AnswerPrompt(bool block, bool remember, IPopupHost& host, const std::string& webUrl,
                              const SiteStore& store) {
    const RegStatus stored =
        remember ? store.RememberRule(webUrl, block ? BlockStatus::Block : BlockStatus::Allow) : RegStatus::Ok;
    host.SetShouldBlock(block);
    return stored;
}

inline std::string NotRememberedText(const std::string& webUrl, RegStatus why) {
    return "Your choice applies to this pop-up, but it could not be remembered for " + webUrl + ": " +
           std::string(WhyNot(why));
}

}  // namespace zemla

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

inline void AnswerPrompt(bool block, bool remember, IPopupHost& host, const std::string& webUrl,
                         const SiteStore& store) {
    if (remember) store.RememberRule(webUrl, block ? BlockStatus::Block : BlockStatus::Allow);
    host.SetShouldBlock(block);
}

}  // namespace zemla

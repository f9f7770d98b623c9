#pragma once
// frmPopup's answer: Allow or Block, remembered for the page when asked.
#include "engine/popup_ports.h"
#include "store/site_store.h"

namespace zemla {

inline void AnswerPrompt(bool block, bool remember, IPopupHost& host, const std::string& webUrl,
                         const SiteStore& store) {
    if (remember) store.RememberRule(webUrl, block ? BlockStatus::Block : BlockStatus::Allow);
    host.SetShouldBlock(block);
}

}  // namespace zemla

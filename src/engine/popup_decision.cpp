#include "engine/popup_decision.h"

#include <algorithm>

#include "store/site_host.h"

namespace zemla {

Judgement PopupDecision::Decide(const PopupRequest& request, bool& cancel) {
    DecisionState state;
    state.shiftKey = keyboard_.AsyncKeyState(kVkShift);
    state.ctrlKey = keyboard_.AsyncKeyState(kVkControl);
    state.blockingActive = host_.BlockingActive();
    state.askOption = host_.AskOption();
    state.promptOpen = prompting_;
    if (request.page && state.blockingActive && !request.alreadyCancelled) {
        state.pageRule = store_.ReadRule(*request.page);
        // One more lookup, only for a page without a rule of its own.
        if (state.pageRule != kRuleAllow && state.pageRule != kRuleBlock) {
            if (const auto host = SiteHost(*request.page)) state.siteRule = store_.ReadSiteRule(*host);
        }
    }

    Judgement judgement = Judge(request, state);
    if (judgement.reason == Reason::Default || judgement.verdict == Verdict::Ask) {
        // The prompt keys its remembered answer by WebUrl.
        host_.SetWebUrl(*request.page);
    }
    if (judgement.verdict == Verdict::Ask) {
        struct Prompting {
            bool& flag;
            explicit Prompting(bool& f) : flag(f) { flag = true; }
            ~Prompting() { flag = false; }
        } prompting{prompting_};
        host_.ShowPrompt();
        // However the prompt ended, ShouldBlock is false between decisions.
        const bool block = host_.ShouldBlock();
        host_.SetShouldBlock(false);
        judgement.verdict = block ? Verdict::Block : Verdict::Allow;
    }
    if (judgement.verdict == Verdict::Block) {
        cancel = true;
        Block(*request.page);
    }
    return judgement;
}

void PopupDecision::Block(const std::string& page) {
    // The options as they stand now, applied once the browser is answered.
    notices_.flash = true;
    if (host_.SoundOption()) notices_.sound = true;
    records_.stampDate = true;
    if (host_.LogOption()) {
        auto it = std::find_if(records_.counts.begin(), records_.counts.end(),
                               [&](const auto& c) { return c.first == page; });
        if (it == records_.counts.end()) {
            records_.counts.emplace_back(page, 1);
        } else {
            ++it->second;
        }
    }
    if (!noticesPosted_) {
        noticesPosted_ = true;
        afterAnswer_.Post([this] { Notify(); });
    }
    if (!recordsPosted_) {
        recordsPosted_ = true;
        afterAnswer_.PostAfter(kRecordDelay, [this] { Record(); });
    }
}

void PopupDecision::Notify() {
    noticesPosted_ = false;
    const Notices work = std::exchange(notices_, Notices{});
    if (work.flash) host_.EnableFlash();
    if (work.sound) sound_.PlayAsync(soundPath_);
}

void PopupDecision::Record() {
    recordsPosted_ = false;
    const Records work = std::exchange(records_, Records{});
    if (work.stampDate) store_.StampDateIfMissing();
    for (const auto& [page, blocks] : work.counts) store_.CountBlocked(page, blocks);
}

void PopupDecision::Flush() {
    Notify();
    Record();
}

}  // namespace zemla

#include "engine/popup_decision.h"

#include <algorithm>

#include "store/site_host.h"

namespace zemla {

Judgement PopupDecision::Decide(const PopupRequest& request, bool& cancel) {
    const auto now = ticker_.Now();
    std::erase_if(decided_, [&](const Decided& d) { return now - d.at > kPairWindow; });
    if (request.source) {
        const auto it = std::find_if(decided_.begin(), decided_.end(),
                                     [&](const Decided& d) { return d.source == request.source; });
        if (it != decided_.end()) {
            const Decided first = *it;
            decided_.erase(it);
            // The other event of a request decided a moment ago.
            if (first.event != request.event) {
                if (first.cancelled) cancel = true;
                // NewWindow3 second: its destination completes the record.
                if (first.cancelled && request.destination && !records_.history.empty() &&
                    records_.history.back().destination.empty()) {
                    records_.history.back().destination = *request.destination;
                }
                return first.judgement;
            }
            // The same event again: a request of its own.
        }
    }
    const Judgement judgement = DecideOnce(request, cancel);
    if (request.source) decided_.push_back({request.source, request.event, cancel, judgement, ticker_.Now()});
    return judgement;
}

bool PopupDecision::AwaitedAsOtherHalf(const void* source, NewWindowEvent event) {
    const auto now = ticker_.Now();
    return source && std::any_of(decided_.begin(), decided_.end(), [&](const Decided& d) {
               return d.source == source && d.event != event && now - d.at <= kPairWindow;
           });
}

void PopupDecision::AllowOnce(const void* source, std::string destination) {
    allowances_.push_back({source, std::move(destination), ticker_.Now() + kOnceWindow});
}

bool PopupDecision::TakeAllowance(const PopupRequest& request) {
    const auto now = ticker_.Now();
    std::erase_if(allowances_, [&](const Allowance& a) { return a.until < now; });
    const auto it = std::find_if(allowances_.begin(), allowances_.end(), [&](const Allowance& a) {
        return request.destination ? *request.destination == a.destination
                                   : request.source != nullptr && request.source == a.source;
    });
    if (it == allowances_.end()) return false;
    allowances_.erase(it);
    return true;
}

Judgement PopupDecision::DecideOnce(const PopupRequest& request, bool& cancel) {
    if (!request.alreadyCancelled && TakeAllowance(request)) return {Verdict::Allow, Reason::OpenedOnce};
    DecisionState state;
    state.shiftKey = keyboard_.AsyncKeyState(kVkShift);
    state.ctrlKey = keyboard_.AsyncKeyState(kVkControl);
    state.blockingActive = host_.BlockingActive();
    state.askOption = host_.AskOption();
    state.promptOpen = prompting_;
    state.allowClicks = host_.ClickOption();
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
        host_.SetDestination(request.destination.value_or(""));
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
        Block(request, judgement.reason);
    }
    return judgement;
}

void PopupDecision::Block(const PopupRequest& request, Reason reason) {
    const std::string& page = *request.page;
    ++blocked_;
    if (history_) {
        records_.history.push_back(
            {ticker_.UnixSeconds(), page, request.destination.value_or(""), std::string(ReasonText(reason))});
    }
    // The options as they stand now, applied once the browser is answered;
    // the blink and the sound at most once in a while, however noisy the
    // page.
    const auto now = ticker_.Now();
    if (!lastNotice_ || now - *lastNotice_ >= kNoticeGap) {
        lastNotice_ = now;
        notices_.flash = true;
        if (host_.SoundOption()) notices_.sound = true;
    }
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
    host_.ShowBlockedCount(blocked_);
}

void PopupDecision::Record() {
    recordsPosted_ = false;
    const Records work = std::exchange(records_, Records{});
    if (work.stampDate) store_.StampDateIfMissing();
    for (const auto& [page, blocks] : work.counts) store_.CountBlocked(page, blocks);
    if (history_ && !work.history.empty()) (void)history_->Add(work.history);
}

void PopupDecision::Flush() {
    Notify();
    Record();
}

}  // namespace zemla

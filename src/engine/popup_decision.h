#pragma once
// The pop-up decision at work: reads what a request meets, asks the verdict,
// answers the browser, and applies the verdict's effects (the prompt, the
// counting date, the count, the flash, the sound). The browser waits only for
// Cancel: what is recorded is recorded after the answer is back.
#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "engine/popup_ports.h"
#include "engine/verdict.h"
#include "platform/ui_queue.h"
#include "store/blocked_history.h"
#include "store/site_store.h"

namespace zemla {

// Decides one new-window request; the browser wrappers call it.
class INewWindowDecider {
public:
    virtual ~INewWindowDecider() = default;
    // `cancel` is the event's Cancel, in and out.
    virtual Judgement Decide(const PopupRequest& request, bool& cancel) = 0;
    // The browser's other event for the same request was decided a moment
    // ago: this one gets that verdict, and needs nothing read for it.
    virtual bool AwaitedAsOtherHalf(const void* /*source*/, NewWindowEvent /*event*/) { return false; }

    // A request known by its page's address alone (NewWindow2).
    Judgement DecideNewWindow(std::optional<std::string_view> requestingUrl, bool& cancel) {
        PopupRequest request;
        if (requestingUrl) request.page = std::string(*requestingUrl);
        request.alreadyCancelled = cancel;
        return Decide(request, cancel);
    }
};

class PopupDecision final : public INewWindowDecider {
public:
    PopupDecision(IKeyboard& keyboard, IPopupHost& host, const SiteStore& store, ISound& sound,
                  std::string soundPath, IUiQueue& afterAnswer, ITicker& ticker = SteadyTicker::Instance())
        : keyboard_(keyboard), host_(host), store_(store), sound_(sound),
          soundPath_(std::move(soundPath)), afterAnswer_(afterAnswer), ticker_(ticker) {}

    // One request gets one decision: when a browser raises both NewWindow2
    // and NewWindow3 for it, in either order, the first decides and the
    // second is given the same verdict, with nothing asked, counted or
    // played again.
    Judgement Decide(const PopupRequest& request, bool& cancel) override;
    bool AwaitedAsOtherHalf(const void* source, NewWindowEvent event) override;

    // Shows and records what the blocks so far left to do. Runs by itself
    // after the browser has its answer (the flash and the sound at once, the
    // registry writes a moment later, once for a whole burst), and at exit so
    // that no count is lost.
    void Flush();

    // How long the registry writes wait for the rest of a burst.
    static constexpr std::chrono::milliseconds kRecordDelay{300};
    // A noisy page blinks the icon and plays the sound once in this long.
    static constexpr std::chrono::milliseconds kNoticeGap{2000};
    // How long the first of a request's two events waits for the second.
    static constexpr std::chrono::milliseconds kPairWindow{1000};

    std::uint64_t BlockedSinceStart() const { return blocked_; }

    // Where the blocks are recorded; none by default.
    void SetHistory(BlockedHistory* history) { history_ = history; }
    // Lets the next request for `destination` through, or the next one
    // `source` raises without a destination, within kOnceWindow: the user
    // asked to open that window once.
    void AllowOnce(const void* source, std::string destination);
    static constexpr std::chrono::milliseconds kOnceWindow{5000};

private:
    Judgement DecideOnce(const PopupRequest& request, bool& cancel);
    bool TakeAllowance(const PopupRequest& request);
    void Block(const PopupRequest& request, Reason reason);
    void Notify();
    void Record();

    IKeyboard& keyboard_;
    IPopupHost& host_;
    const SiteStore& store_;
    ISound& sound_;
    std::string soundPath_;
    IUiQueue& afterAnswer_;
    ITicker& ticker_;
    bool prompting_ = false;

    // Requests decided in the last moment, each waiting for its other event.
    struct Decided {
        const void* source;
        NewWindowEvent event;
        bool cancelled;
        Judgement judgement;
        std::chrono::milliseconds at;
    };
    std::vector<Decided> decided_;
    std::optional<std::chrono::milliseconds> lastNotice_;
    std::uint64_t blocked_ = 0;

    // What the blocks since the last flush left to do.
    struct Notices {
        bool flash = false;
        bool sound = false;
    } notices_;
    struct Records {
        bool stampDate = false;
        std::vector<std::pair<std::string, int>> counts;  // page, blocks, in order
        std::vector<BlockedEntry> history;                // in the order blocked
    } records_;
    BlockedHistory* history_ = nullptr;
    struct Allowance {
        const void* source;
        std::string destination;
        std::chrono::milliseconds until;
    };
    std::vector<Allowance> allowances_;
    bool noticesPosted_ = false;
    bool recordsPosted_ = false;
};

}  // namespace zemla

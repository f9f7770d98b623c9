#include "engine/popup_decision.h"

namespace zemla {

void PopupDecision::DecideNewWindow(std::optional<std::string_view> requestingUrl,
                                    bool& cancel) {
    // Shift held lets the window through.
    if (keyboard_.AsyncKeyState(kVkShift) & 0x8000) return;
    // Ctrl is the advertised bypass; a press since the last query counts too.
    if (keyboard_.AsyncKeyState(kVkControl) != 0) return;
    // Blocking switched off: remembered blocks do not apply either.
    if (!host_.BlockingActive()) return;
    if (!requestingUrl) return;
    const std::string_view url = *requestingUrl;

    // A remembered rule decides without asking.
    const std::string rule = store_.ReadRule(url);
    if (rule == kRuleBlock) return Block(url, cancel);
    if (rule == kRuleAllow) return;

    // A request from another window while the prompt is open cannot get a
    // prompt of its own, and must not touch WebUrl, which keys the open
    // prompt's answer: it is decided as if asking were off.
    if (prompting_) return Block(url, cancel);

    host_.SetWebUrl(std::string(url));
    if (host_.AskOption()) {
        struct Prompting {
            bool& flag;
            explicit Prompting(bool& f) : flag(f) { flag = true; }
            ~Prompting() { flag = false; }
        } prompting{prompting_};
        host_.ShowPrompt();
    } else {
        host_.SetShouldBlock(true);
    }
    if (!host_.ShouldBlock()) return;
    host_.SetShouldBlock(false);
    Block(url, cancel);
}

void PopupDecision::Block(std::string_view url, bool& cancel) {
    cancel = true;
    host_.EnableFlash();
    store_.StampDateIfMissing();
    if (host_.LogOption()) store_.CountBlocked(url);
    if (host_.SoundOption()) sound_.PlayAsync(soundPath_);
}

}  // namespace zemla

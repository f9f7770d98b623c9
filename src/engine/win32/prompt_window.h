#pragma once
// frmPopup: the small top-most prompt that asks Allow or Block for one
// new-window request.
#include <windows.h>

#include <functional>
#include <optional>
#include <string>

#include "platform/win32/unique_handle.h"
#include "engine/popup_decision.h"
#include "engine/popup_prompt.h"
#include "platform/ui_queue.h"
#include "ui/message_box.h"
#include "store/site_store.h"
#include "ui/win32/form.h"
#include "ui/win32/window.h"

namespace zemla::win {

namespace PromptId {
inline constexpr int Allow = 201;
inline constexpr int Block = 202;
inline constexpr int Remember = 203;
inline constexpr int Address = 204;  // the address, drawn with its shadow
inline constexpr int ForPage = 205;  // the scope of a remembered answer,
inline constexpr int ForSite = 206;  // when the page has a site
inline constexpr int Destination = 207;  // where the window would go, when known
inline constexpr int ForProgram = 208;   // when the browser runs in another program
inline constexpr int Program = 209;      // the program's name, when not Internet Explorer
}  // namespace PromptId

class PromptWindow final : public Window, public IPromptView {
public:
    // A rule that cannot be remembered is told through `messages` once the
    // browser has its answer, by work posted to `later`.
    PromptWindow(IPopupHost& host, const SiteStore& store, HWND& owner, IMessageBox& messages, IUiQueue& later)
        : host_(host), store_(store), owner_(owner), messages_(messages), later_(later) {}

    // Shows the prompt and returns when it has closed.
    void ShowModal() override;
    // Runs once the prompt is up (tests answer it from here).
    std::function<void(HWND)> onShown;
    // The decision whose requests the prompt asks about: it tells the
    // program and whether a rule may be made. None: a page of Internet
    // Explorer, rules allowed.
    void AskFor(const PopupDecision* decision) { decision_ = decision; }
    // Where a remembered answer goes instead of the store, for a prompt
    // shown where the user's rules cannot be written (a helper inside a
    // browser's tab); false when it could not be handed on.
    std::function<bool(bool block, RuleScope scope)> rememberElsewhere;

private:
    LRESULT HandleMessage(UINT msg, WPARAM wp, LPARAM lp) override;
    void LayOut();
    void Answer(bool block);
    // The background band and the address with its shadow, in client
    // coordinates.
    void PaintPicture(HDC dc) const;

    IPopupHost& host_;
    const SiteStore& store_;
    HWND& owner_;
    IMessageBox& messages_;
    IUiQueue& later_;
    const PopupDecision* decision_ = nullptr;
    std::optional<PromptSubject> subject_;
    bool offerRules_ = true;
    std::wstring url_;
    std::wstring destination_;
    std::wstring program_;  // "In <program>", for a browser in another program
    int dpi_ = 96;
    int urlBottom_ = 0;  // where the wrapped address ends, in pixels
    Form form_;
    UniqueBrush white_;
};

}  // namespace zemla::win

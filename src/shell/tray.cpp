#include "shell/tray.h"

#include <algorithm>
#include <iterator>

namespace zemla {

std::string clsTray::Fit(std::string_view text, std::size_t most) {
    std::size_t n = std::min(text.size(), most);
    while (n > 0 && n < text.size() && (static_cast<unsigned char>(text[n]) & 0xC0) == 0x80) --n;
    return std::string(text.substr(0, n));
}

void clsTray::SetTip(std::string_view tip) { record_.szTip = Fit(tip, shell_.MaxTip()); }

bool clsTray::ShowBalloon(std::string_view title, std::string_view text) {
    if (!bRunningInTray) return false;
    // The icon's own record keeps no balloon: a later change must not show
    // it again.
    NotifyRecord balloon;
    balloon.cbSize = shell_.RecordSize();
    balloon.hWnd = owner_.hwnd;
    balloon.uID = 1;
    balloon.uFlags = NotifyFlags::Info;
    balloon.szInfoTitle = Fit(title, kBalloonTitleChars);
    balloon.szInfo = Fit(text, kBalloonTextChars);
    return shell_.Notify(NotifyMessage::Modify, balloon);
}

void clsTray::ShowIcon() {
    record_.cbSize = shell_.RecordSize();
    record_.hWnd = owner_.hwnd;
    record_.uID = 1;
    record_.uFlags = NotifyFlags::Message | NotifyFlags::Icon | NotifyFlags::Tip;
    record_.uCallbackMessage = kTrayCallbackMessage;
    record_.hIcon = owner_.icon;
    SetTip(owner_.caption);
    bRunningInTray = true;
    Add(0);
}

void clsTray::Add(int attempt) {
    const int generation = ++addsInFlight_;
    if (shell_.Notify(NotifyMessage::Add, record_)) return;
    if (!retry_) return;
    if (attempt == static_cast<int>(std::size(kTrayAddRetryMs))) {
        if (onAddFailed) onAddFailed();
        return;
    }
    // The record goes as it stands then: a tip or icon changed meanwhile
    // arrives with it.
    retry_->PostAfter(std::chrono::milliseconds(kTrayAddRetryMs[attempt]), [this, attempt, generation] {
        if (bRunningInTray && generation == addsInFlight_) Add(attempt + 1);
    });
}

void clsTray::RemoveIcon() {
    record_.cbSize = shell_.RecordSize();
    record_.hWnd = owner_.hwnd;
    record_.uID = 1;
    record_.uFlags = NotifyFlags::Message | NotifyFlags::Icon | NotifyFlags::Tip;
    record_.hIcon = owner_.icon;
    record_.szTip.clear();
    shell_.Notify(NotifyMessage::Delete, record_);
    bRunningInTray = false;
}

void clsTray::ChangeIcon(std::intptr_t icon) {
    if (!bRunningInTray) return;
    record_.cbSize = shell_.RecordSize();
    record_.hWnd = owner_.hwnd;
    record_.hIcon = icon;
    shell_.Notify(NotifyMessage::Modify, record_);
}

void clsTray::ChangeToolTip(std::string_view tip) {
    if (!bRunningInTray) return;
    record_.cbSize = shell_.RecordSize();
    record_.hWnd = owner_.hwnd;
    SetTip(tip);
    shell_.Notify(NotifyMessage::Modify, record_);
}

void clsTray::ReAdd() {
    if (bRunningInTray) Add(0);
}

void TrayFlash::Enable() {
    // A block during a series leaves its count alone: one series, not two.
    enabled_ = true;
    timer_.SetEnabled(true);
}

void TrayFlash::Tick() {
    if (!enabled_) return;
    tray_.ChangeIcon(flashPhase_ ? image1_ : image2_);
    flashPhase_ = !flashPhase_;
    if (++flashCount_ == 3) {
        tray_.ChangeIcon(image1_);
        flashCount_ = 0;
        enabled_ = false;
        timer_.SetEnabled(false);
    }
}

}  // namespace zemla

#pragma once
// The program's icon in the notification area, and its flash after a block.
#include <cstdint>
#include <functional>
#include <string>

#include "platform/ui_queue.h"
#include "shell/shell_ports.h"

namespace zemla {

namespace NotifyMessage {
inline constexpr int Add = 0;
inline constexpr int Modify = 1;
inline constexpr int Delete = 2;
}  // namespace NotifyMessage

namespace NotifyFlags {
inline constexpr std::uint32_t Message = 1, Icon = 2, Tip = 4, Info = 0x10;
}

// The notify record as the shell takes it.
struct NotifyRecord {
    std::uint32_t cbSize = 0;
    std::intptr_t hWnd = 0;
    std::uint32_t uID = 0;
    std::uint32_t uFlags = 0;
    std::uint32_t uCallbackMessage = 0;
    std::intptr_t hIcon = 0;
    std::string szTip;
    // A balloon (with Info): its title and text.
    std::string szInfoTitle;
    std::string szInfo;
    friend bool operator==(const NotifyRecord&, const NotifyRecord&) = default;
};

class INotifyShell {
public:
    virtual ~INotifyShell() = default;
    // The size of the first form of the platform's record.
    virtual std::uint32_t RecordSize() const = 0;
    // The most characters a tooltip may have, its NUL not counted.
    virtual std::size_t MaxTip() const = 0;
    virtual bool Notify(int message, const NotifyRecord& record) = 0;
};

// The window that owns the icon: its handle, its icon and its caption.
struct TrayOwner {
    std::intptr_t hwnd = 0;
    std::intptr_t icon = 0;
    std::string caption;
};

// A private callback message: the mouse-move message would be taken for a
// real mouse move whose x coordinate passes 512 pixels at higher DPI.
inline constexpr std::uint32_t kTrayCallbackMessage = 0x8000 + 1;  // WM_APP + 1

class clsTray final : public ITrayIcon {
public:
    // With `retry`, an add the shell refuses is tried again a few times over
    // about a minute: at logon the notification area may not answer yet.
    clsTray(INotifyShell& shell, TrayOwner owner, IUiQueue* retry = nullptr)
        : shell_(shell), owner_(std::move(owner)), retry_(retry) {}

    // Called when the shell never took the icon, so that the program can
    // still be reached another way.
    std::function<void()> onAddFailed;

    bool RunningInTray() const override { return bRunningInTray; }
    void ShowIcon() override;
    void RemoveIcon() override;
    void ChangeToolTip(std::string_view tip) override;
    void ChangeIcon(std::intptr_t icon);
    // A balloon beside the icon, once; false when there is no icon.
    bool ShowBalloon(std::string_view title, std::string_view text);
    // Puts the icon back after the taskbar was re-created (Explorer restarted).
    void ReAdd();

    bool bRunningInTray = false;

private:
    void SetTip(std::string_view tip);
    // Cut to fit the record, without splitting a UTF-8 sequence.
    static std::string Fit(std::string_view text, std::size_t most);
    void Add(int attempt);
    INotifyShell& shell_;
    TrayOwner owner_;
    IUiQueue* retry_;
    NotifyRecord record_;
    int addsInFlight_ = 0;  // a newer add makes an older retry moot
};

// The most characters of a balloon's title and text, their NUL not counted.
inline constexpr std::size_t kBalloonTitleChars = 63, kBalloonTextChars = 255;

// The waits between the tries of an add the shell refuses: about a minute
// in all.
inline constexpr int kTrayAddRetryMs[] = {2000, 4000, 8000, 16000, 30000};

class ITimer {
public:
    virtual ~ITimer() = default;
    virtual void SetEnabled(bool enabled) = 0;
};

// tmrFlash: three ticks of 200 ms per series, alternating the two icons and
// always ending on the first.
class TrayFlash final : public IFlash {
public:
    TrayFlash(clsTray& tray, ITimer& timer, std::intptr_t image1, std::intptr_t image2)
        : tray_(tray), timer_(timer), image1_(image1), image2_(image2) {}

    void Enable() override;
    void Tick();

    int FlashCount() const { return flashCount_; }
    bool FlashPhase() const { return flashPhase_; }
    bool Enabled() const { return enabled_; }

private:
    clsTray& tray_;
    ITimer& timer_;
    std::intptr_t image1_, image2_;
    int flashCount_ = 0;
    bool flashPhase_ = false;
    bool enabled_ = false;
};

}  // namespace zemla

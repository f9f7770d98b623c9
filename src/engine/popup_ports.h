#pragma once
// What the pop-up decision reads and drives outside itself.
#include <chrono>
#include <cstdint>
#include <string>

namespace zemla {

inline constexpr int kVkShift = 0x10;
inline constexpr int kVkControl = 0x11;

class IKeyboard {
public:
    virtual ~IKeyboard() = default;
    // GetAsyncKeyState's 16-bit result: 0x8000 held now, 0x0001 pressed
    // since the previous query.
    virtual std::uint16_t AsyncKeyState(int virtualKey) = 0;
};

class ISound {
public:
    virtual ~ISound() = default;
    // Starts playing a wave file and returns at once.
    virtual void PlayAsync(const std::string& path) = 0;
};

// The main window's side of a decision: the blocking switch, the three
// options as they stand now, the hand-over values shared with the prompt,
// the prompt itself and the tray flash.
class IPopupHost {
public:
    virtual ~IPopupHost() = default;
    virtual bool BlockingActive() const = 0;
    virtual bool AskOption() const = 0;
    virtual bool LogOption() const = 0;
    virtual bool SoundOption() const = 0;
    // "Let through windows I open with a click".
    virtual bool ClickOption() const = 0;

    virtual const std::string& WebUrl() const = 0;
    virtual void SetWebUrl(const std::string& url) = 0;
    virtual bool ShouldBlock() const = 0;
    virtual void SetShouldBlock(bool block) = 0;

    // Shows the prompt modally; returns once it has closed and set ShouldBlock.
    virtual void ShowPrompt() = 0;
    virtual void EnableFlash() = 0;
    // Where the asked-about window would go, when the browser said.
    virtual const std::string& Destination() const = 0;
    virtual void SetDestination(const std::string& url) = 0;
    // The pop-ups blocked since the program started (the tray's tooltip).
    virtual void ShowBlockedCount(std::uint64_t blocked) = 0;
};

// A clock that only goes forward, for the spacing of notices and the pairing
// of a request's two events.
class ITicker {
public:
    virtual ~ITicker() = default;
    virtual std::chrono::milliseconds Now() = 0;
    // The wall clock, for the record of what was blocked when.
    virtual std::int64_t UnixSeconds() {
        return std::chrono::duration_cast<std::chrono::seconds>(
                   std::chrono::system_clock::now().time_since_epoch())
            .count();
    }
};

class SteadyTicker final : public ITicker {
public:
    std::chrono::milliseconds Now() override {
        return std::chrono::duration_cast<std::chrono::milliseconds>(
            std::chrono::steady_clock::now().time_since_epoch());
    }
    static SteadyTicker& Instance() {
        static SteadyTicker ticker;
        return ticker;
    }
};

}  // namespace zemla

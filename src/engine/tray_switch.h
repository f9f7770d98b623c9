#pragma once
// The tray program's blocking switch, as the helpers inside the browser's
// tabs see it. The tray program publishes it under a key of its own that a
// tab at low integrity or in an app container may read (the pipe the tabs
// write to lets them read nothing back). A helper honours "off" only while
// the tray program runs: one that crashed, was ended or never started
// leaves no tab unprotected.
#include <chrono>
#include <optional>
#include <string_view>

#include "engine/popup_ports.h"
#include "store/registry_port.h"

namespace zemla {

// Made afresh by every start of the tray program (volatile: gone when
// Windows restarts); not under the page rules' key, nor under Sites, so no
// list takes it for a rule.
inline constexpr std::string_view kTraySwitchKey = "Software\\Zemla Pop-Ups\\Tray";
// DWORD: 1 blocking, 0 deactivated.
inline constexpr std::string_view kTraySwitchValue = "BlockingActive";

// Whether the tray program is running now.
class ITrayPresence {
public:
    virtual ~ITrayPresence() = default;
    virtual bool Running() = 0;
};

// The tray program's side: what its switch says now, and its withdrawal as
// it ends.
RegStatus PublishBlocking(IRegistry& registry, bool active);
RegStatus WithdrawBlocking(IRegistry& registry);

// The helper's side. Only a DWORD 0 is "deactivated"; a missing, unreadable
// or odd value is "blocking". An answer holds for kFresh: a burst of
// requests asks the registry once, and a change in the tray reaches the tab
// within that time.
class TraySwitch {
public:
    TraySwitch(IRegistry& registry, ITrayPresence& presence, ITicker& ticker = SteadyTicker::Instance())
        : registry_(registry), presence_(presence), ticker_(ticker) {}
    bool BlockingActive() const;

    static constexpr std::chrono::milliseconds kFresh{100};

private:
    IRegistry& registry_;
    ITrayPresence& presence_;
    ITicker& ticker_;
    mutable std::optional<std::chrono::milliseconds> askedAt_;
    mutable bool active_ = true;
};

}  // namespace zemla

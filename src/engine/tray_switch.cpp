#include "engine/tray_switch.h"

#include "store/registry.h"

namespace zemla {

RegStatus PublishBlocking(IRegistry& registry, bool active) {
    return registry.SetValue(Root::CurrentUser, kTraySwitchKey, kTraySwitchValue, DwordData(active ? 1 : 0), false);
}

RegStatus WithdrawBlocking(IRegistry& registry) {
    return registry.DeleteValue(Root::CurrentUser, kTraySwitchKey, kTraySwitchValue);
}

bool TraySwitch::BlockingActive() const {
    const std::chrono::milliseconds now = ticker_.Now();
    if (askedAt_ && now >= *askedAt_ && now - *askedAt_ < kFresh) return active_;
    askedAt_ = now;
    const RegRead read = registry_.QueryValue(Root::CurrentUser, kTraySwitchKey, kTraySwitchValue, 4);
    const bool off = read == DwordData(0);
    // Read first, the cheaper question: the tray program is asked after
    // only when its switch says "off".
    active_ = !off || !presence_.Running();
    return active_;
}

}  // namespace zemla

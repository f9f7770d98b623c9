#pragma once
#include <optional>
#include <string>
#include <string_view>

#include "engine/popup_ports.h"
#include "store/site_store.h"

namespace zemla {

// Decides one new-window request; the browser wrappers call it.
class INewWindowDecider {
public:
    virtual ~INewWindowDecider() = default;
    virtual void DecideNewWindow(std::optional<std::string_view> requestingUrl, bool& cancel) = 0;
};

class PopupDecision final : public INewWindowDecider {
public:
    PopupDecision(IKeyboard& keyboard, IPopupHost& host, const SiteStore& store, ISound& sound,
                  std::string soundPath)
        : keyboard_(keyboard), host_(host), store_(store), sound_(sound),
          soundPath_(std::move(soundPath)) {}

    // Decides one new-window request of the page at `requestingUrl`; sets
    // `cancel` to stop the window. A page whose address could not be read
    // (nullopt) is allowed: there is nothing to key a rule or count by.
    void DecideNewWindow(std::optional<std::string_view> requestingUrl, bool& cancel) override;

private:
    void Block(std::string_view url, bool& cancel);

    IKeyboard& keyboard_;
    IPopupHost& host_;
    const SiteStore& store_;
    ISound& sound_;
    std::string soundPath_;
    bool prompting_ = false;
};

}  // namespace zemla

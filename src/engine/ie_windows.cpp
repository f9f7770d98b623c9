#include "engine/ie_windows.h"

#include <algorithm>

namespace zemla {

namespace {

// How many argument places each relay code carries.
std::size_t PlacesFor(int code) {
    switch (code) {
        case IECode::NavigationBegin: return 7;
        case IECode::NavigationComplete:
        case IECode::DocumentComplete:
        case IECode::CommandStateChange: return 2;
        case IECode::MouseDown:
        case IECode::MouseUp: return 4;
        default: return 0;
    }
}

}  // namespace

std::string WindowKey(std::int32_t hwnd) { return std::to_string(hwnd); }

namespace {
std::string IdentityKey(const std::shared_ptr<IBrowser>& browser) {
    return "@" + std::to_string(reinterpret_cast<std::uintptr_t>(browser ? browser->Identity().identity : nullptr));
}
}  // namespace

void RaiseIEEvent(EngineGlobals& globals, int code, std::int32_t hwnd, const EventArgs& args) {
    // A fresh list with as many places as the code needs; values beyond
    // them are dropped.
    const std::size_t places = PlacesFor(code);
    EventArgs fresh(places);
    for (std::size_t i = 0; i < places && i < args.size(); ++i) fresh[i] = args[i];
    if (code == IECode::NavigationBegin) fresh[6] = AsBool(fresh[6]);
    if (globals.TrackerAddress) globals.TrackerAddress->RaiseWindowEvent(code, hwnd, fresh);
}

cIEWindows::cIEWindows(IShell& shell, WrapperContext context) : shell_(shell), ctx_(context) {
    ctx_.globals.TrackerAddress = this;
    RefreshWindows();
}

cIEWindows::~cIEWindows() {
    ending_ = true;
    if (ctx_.globals.TrackerAddress == this) ctx_.globals.TrackerAddress = nullptr;
    // The shell's events stop before any wrapper lets go, so no refresh can
    // start while the wrappers end.
    winShell_.reset();
    List old = std::exchange(WindowList_, {});
    while (!old.empty()) {
        Wrapper gone = std::move(old.back().wrapper);
        old.pop_back();
    }
}

void cIEWindows::RemoveListener(IEWindowsListener& listener) {
    listeners_.erase(std::remove(listeners_.begin(), listeners_.end(), &listener),
                     listeners_.end());
}

void cIEWindows::RefreshWindows() {
    if (ending_) return;
    if (Refreshing_) {
        refreshAgain_ = true;
        return;
    }
    Refreshing_ = true;
    do {
        refreshAgain_ = false;
        Reconcile();
    } while (refreshAgain_ && !ending_);
    Refreshing_ = false;
    for (const ShellEvent event : std::exchange(pendingEvents_, {})) {
        Raise([event](IEWindowsListener& l) { (l.*event)(); });
    }
}

void cIEWindows::Reconcile() {
    if (!winShell_) winShell_ = shell_.CreateShellWindows(*this);
    std::vector<std::shared_ptr<IBrowser>> open =
        winShell_ ? winShell_->Windows() : std::vector<std::shared_ptr<IBrowser>>{};
    const std::size_t fromShell = open.size();
    if (content_) {
        for (auto& browser : content_->Browsers()) {
            // The same object through both routes is one browser.
            const ObjectRef identity = browser ? browser->Identity() : ObjectRef{};
            const bool known = std::any_of(open.begin(), open.end(), [&](const auto& b) {
                return b && identity.identity && b->Identity() == identity;
            });
            if (browser && !known) open.push_back(std::move(browser));
        }
    }

    // The wrappers tracked now, to be found again by the browser's identity,
    // else by its window handle. The list itself stays whole for readers
    // until the new one is ready.
    std::vector<Wrapper> tracked;
    tracked.reserve(WindowList_.size());
    for (const auto& entry : WindowList_) tracked.push_back(entry.wrapper);
    auto take = [&tracked](auto matches) -> Wrapper {
        const auto it = std::find_if(tracked.begin(), tracked.end(), matches);
        if (it == tracked.end()) return nullptr;
        Wrapper found = std::move(*it);
        tracked.erase(it);
        return found;
    };

    List fresh;
    fresh.reserve(open.size());
    for (std::size_t index = 0; index < open.size(); ++index) {
        const auto& browser = open[index];
        if (ending_) return;
        if (!browser) continue;
        const ObjectRef identity = browser->Identity();
        Wrapper wrapper;
        if (identity.identity) {
            wrapper = take([&](const Wrapper& w) { return w->IEctl() && w->IEctl()->Identity() == identity; });
        }
        if (!wrapper) {
            // A window not tracked yet: attach it (this calls out, and is the
            // only time its forward probe runs).
            const std::optional<std::int32_t> handle = browser->Hwnd();
            if (handle && *handle != 0) {
                if (!ctx_.desktop.WindowExists(*handle)) continue;
                wrapper = take([&](const Wrapper& w) { return w->IEHandle() == *handle; });
            }
            if (!wrapper) {
                wrapper = std::make_shared<IE_Class>(ctx_);
                wrapper->SetIEctl(browser, handle);
            }
        }
        // A browser whose process ended without revoking stays in the
        // shell's list: its window is gone, and so is its wrapper.
        if (wrapper->IEHandle() != 0 && !ctx_.desktop.WindowExists(wrapper->IEHandle())) continue;
        // A hosted browser may have no window handle of its own: its
        // identity keys it.
        const bool hosted = index >= fromShell;
        std::string key = hosted && wrapper->IEHandle() == 0 ? IdentityKey(wrapper->IEctl())
                                                             : WindowKey(wrapper->IEHandle());
        // Two windows read as one handle: only the first is tracked.
        const bool taken = std::any_of(fresh.begin(), fresh.end(),
                                       [&](const Entry& e) { return e.key == key; });
        if (!taken) fresh.push_back(Entry{std::move(key), std::move(wrapper)});
    }

    // The new list is in place before the wrappers of closed windows let go;
    // each lets go by a call out, during which nothing walks a list.
    List old = std::exchange(WindowList_, std::move(fresh));
    old.clear();
    while (!tracked.empty()) {
        Wrapper gone = std::move(tracked.back());
        tracked.pop_back();
    }
}

void cIEWindows::OnShellEvent(ShellEvent event) {
    pendingEvents_.push_back(event);
    RefreshWindows();
}

void cIEWindows::WindowRegistered() { OnShellEvent(&IEWindowsListener::IEWindowRegistered); }

void cIEWindows::WindowRevoked() { OnShellEvent(&IEWindowsListener::IEWindowRevoked); }

IE_Class* cIEWindows::IE(std::string_view key) const {
    for (const auto& entry : WindowList_) {
        if (entry.key == key) return entry.wrapper.get();
    }
    return nullptr;
}

IE_Class* cIEWindows::IE(std::int32_t position) const {
    if (position < 1 || position > Count()) return nullptr;
    return WindowList_[static_cast<std::size_t>(position - 1)].wrapper.get();
}

void cIEWindows::RaiseWindowEvent(int code, std::int32_t hwnd, const EventArgs& a) {
    if (a.size() < PlacesFor(code)) return;
    switch (code) {
        case IECode::NavigationBegin:
            Raise([&](IEWindowsListener& l) {
                l.IENavigationBegin(hwnd, AsObject(a[0]), a[1], a[2], a[3], a[4], a[5], AsBool(a[6]));
            });
            break;
        case IECode::NavigationComplete:
            Raise([&](IEWindowsListener& l) { l.IENavigationComplete(hwnd, AsObject(a[0]), a[1]); });
            break;
        case IECode::DownloadBegin:
            Raise([&](IEWindowsListener& l) { l.IEDownloadBegin(hwnd); });
            break;
        case IECode::DownloadComplete:
            Raise([&](IEWindowsListener& l) { l.IEDownloadComplete(hwnd); });
            break;
        case IECode::DocumentComplete:
            Raise([&](IEWindowsListener& l) { l.IEDocumentComplete(hwnd, AsObject(a[0]), a[1]); });
            break;
        case IECode::MouseDown:
        case IECode::MouseUp: {
            const auto button = AsInt16(a[0]);
            const auto shift = AsInt16(a[1]);
            const float x = AsFloat(a[2]);
            const float y = AsFloat(a[3]);
            Raise([&](IEWindowsListener& l) {
                if (code == IECode::MouseDown) {
                    l.IEMouseDown(hwnd, button, shift, x, y);
                } else {
                    l.IEMouseUp(hwnd, button, shift, x, y);
                }
            });
            break;
        }
        case IECode::ContextMenu:
            Raise([&](IEWindowsListener& l) { l.IEOnContextMenu(hwnd); });
            break;
        case IECode::CommandStateChange:
            Raise([&](IEWindowsListener& l) {
                l.IECommandStateChange(hwnd, AsInt32(a[0]), AsBool(a[1]));
            });
            break;
        default: break;
    }
}

}  // namespace zemla

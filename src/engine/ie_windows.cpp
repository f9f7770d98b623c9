#include "engine/ie_windows.h"

#include <algorithm>
#include <unordered_set>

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
    WindowList_.clear();  // every wrapper disconnects
    winShell_.reset();    // then the shell's events stop
    if (ctx_.globals.TrackerAddress == this) ctx_.globals.TrackerAddress = nullptr;
}

void cIEWindows::RemoveListener(IEWindowsListener& listener) {
    listeners_.erase(std::remove(listeners_.begin(), listeners_.end(), &listener),
                     listeners_.end());
}

void cIEWindows::RefreshWindows() {
    // Attaching calls out to the browsers, and while a call is out another
    // shell event can run a refresh of its own. The list is built aside and
    // put in place whole; a refresh overtaken by a newer one drops its work,
    // since the newer one saw the later state of the shell.
    const std::uint64_t generation = ++generation_;
    Refreshing_ = true;
    WindowList_.clear();

    List fresh;
    std::unordered_set<std::string> keys;
    std::unique_ptr<IShellWindowList> shellWindows = shell_.CreateShellWindows(*this);
    if (shellWindows) {
        for (auto& browser : shellWindows->Windows()) {
            AddWindow(fresh, keys, std::move(browser));
            if (generation != generation_) return;
        }
    }
    if (generation != generation_) return;
    WindowList_ = std::move(fresh);
    winShell_ = std::move(shellWindows);
    Refreshing_ = false;
}

void cIEWindows::AddWindow(List& list, std::unordered_set<std::string>& keys,
                           std::shared_ptr<IBrowser> browser) {
    auto wrapper = std::make_unique<IE_Class>(ctx_);
    wrapper->SetIEctl(std::move(browser));
    std::string key = WindowKey(wrapper->IEHandle());
    // Two windows read as one handle: only the first is tracked.
    if (!keys.insert(key).second) return;
    list.emplace_back(std::move(key), std::move(wrapper));
}

void cIEWindows::WindowRegistered() {
    RefreshWindows();
    Raise([](IEWindowsListener& l) { l.IEWindowRegistered(); });
}

void cIEWindows::WindowRevoked() {
    RefreshWindows();
    Raise([](IEWindowsListener& l) { l.IEWindowRevoked(); });
}

IE_Class* cIEWindows::IE(std::string_view key) const {
    for (const auto& [k, w] : WindowList_) {
        if (k == key) return w.get();
    }
    return nullptr;
}

IE_Class* cIEWindows::IE(std::int32_t position) const {
    if (position < 1 || position > Count()) return nullptr;
    return WindowList_[static_cast<std::size_t>(position - 1)].second.get();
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

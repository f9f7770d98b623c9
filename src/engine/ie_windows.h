#pragma once
// Keeps one wrapper for every open browser window. When the shell reports a
// window opened or closed, the tracked set is reconciled with the shell's
// list: new windows are attached, gone ones let go, and every other wrapper
// stays connected as it was.
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "engine/browser_ports.h"
#include "engine/ie_class.h"

namespace zemla {

// The tracker's events. Listeners get copies: nothing they change goes back
// to a wrapper or a browser.
class IEWindowsListener {
public:
    virtual ~IEWindowsListener() = default;
    virtual void IEWindowRegistered() {}
    virtual void IEWindowRevoked() {}
    virtual void IENavigationBegin(std::int32_t /*hwnd*/, ObjectRef /*pDisp*/, EventValue /*URL*/,
                                   EventValue /*Flags*/, EventValue /*TargetFrameName*/,
                                   EventValue /*PostData*/, EventValue /*Headers*/,
                                   bool /*Cancel*/) {}
    virtual void IENavigationComplete(std::int32_t /*hwnd*/, ObjectRef /*pDisp*/,
                                      EventValue /*URL*/) {}
    virtual void IEDocumentComplete(std::int32_t /*hwnd*/, ObjectRef /*pDisp*/,
                                    EventValue /*URL*/) {}
    virtual void IEDownloadBegin(std::int32_t /*hwnd*/) {}
    virtual void IEDownloadComplete(std::int32_t /*hwnd*/) {}
    virtual void IEOnContextMenu(std::int32_t /*hwnd*/) {}
    virtual void IEMouseDown(std::int32_t /*hwnd*/, std::int16_t /*Button*/,
                             std::int16_t /*Shift*/, float /*X*/, float /*Y*/) {}
    virtual void IEMouseUp(std::int32_t /*hwnd*/, std::int16_t /*Button*/, std::int16_t /*Shift*/,
                           float /*X*/, float /*Y*/) {}
    virtual void IECommandStateChange(std::int32_t /*hwnd*/, std::int32_t /*Command*/,
                                      bool /*Enable*/) {}
};

// The relay from the wrappers to the tracker at TrackerAddress. Codes
// outside 1..9 raise nothing; so does a relay with no tracker.
void RaiseIEEvent(EngineGlobals& globals, int code, std::int32_t hwnd, const EventArgs& args);

// The decimal text of a window handle, the tracker's key.
std::string WindowKey(std::int32_t hwnd);

class cIEWindows final : private IShellWindowsEvents {
public:
    // Becomes the relay's tracker, then refreshes.
    cIEWindows(IShell& shell, WrapperContext context);
    // The shell's events stop first, then every wrapper lets go.
    ~cIEWindows() override;
    cIEWindows(const cIEWindows&) = delete;
    cIEWindows& operator=(const cIEWindows&) = delete;

    void AddListener(IEWindowsListener& listener) { listeners_.push_back(&listener); }
    void RemoveListener(IEWindowsListener& listener);

    // The wrapper with this key, or at this position counted from 1;
    // nullptr when the list holds none.
    IE_Class* IE(std::string_view key) const;
    IE_Class* IE(std::int32_t position) const;
    std::int32_t Count() const { return static_cast<std::int32_t>(WindowList_.size()); }
    bool Refreshing() const { return Refreshing_; }

    class Iterator;
    Iterator begin() const;
    Iterator end() const;

    // Brings the list in line with the shell's. Attaching and letting go call
    // out to the browsers, and while a call is out the shell may report
    // again: such a refresh is not run inside this one but as one more pass
    // after it.
    void RefreshWindows();
    // A second source of browsers, read at each refresh beside the shell's
    // list; a browser both report is tracked once. Nothing to stop reading it.
    void SetContentSource(IContentBrowsers* source) { content_ = source; }
    void RaiseWindowEvent(int code, std::int32_t hwnd, const EventArgs& args);

private:
    using Wrapper = std::shared_ptr<IE_Class>;
    struct Entry {
        std::string key;
        Wrapper wrapper;
    };
    using List = std::vector<Entry>;
    using ShellEvent = void (IEWindowsListener::*)();

    void Reconcile();
    void OnShellEvent(ShellEvent event);
    void WindowRegistered() override;
    void WindowRevoked() override;
    template <typename F>
    void Raise(F&& f) {
        const auto listeners = listeners_;  // a listener may remove itself
        for (auto* l : listeners) f(*l);
    }

    IShell& shell_;
    WrapperContext ctx_;
    std::unique_ptr<IShellWindowList> winShell_;
    IContentBrowsers* content_ = nullptr;
    List WindowList_;
    std::vector<IEWindowsListener*> listeners_;
    std::vector<ShellEvent> pendingEvents_;  // raised when the running refresh ends
    bool Refreshing_ = false;
    bool refreshAgain_ = false;
    bool ending_ = false;
};

class cIEWindows::Iterator {
public:
    using value_type = IE_Class;
    explicit Iterator(List::const_iterator it) : it_(it) {}
    IE_Class& operator*() const { return *it_->wrapper; }
    Iterator& operator++() {
        ++it_;
        return *this;
    }
    bool operator!=(const Iterator& o) const { return it_ != o.it_; }

private:
    List::const_iterator it_;
};

inline cIEWindows::Iterator cIEWindows::begin() const { return Iterator(WindowList_.begin()); }
inline cIEWindows::Iterator cIEWindows::end() const { return Iterator(WindowList_.end()); }

}  // namespace zemla

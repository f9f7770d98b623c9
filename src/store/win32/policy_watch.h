#pragma once
// Tells the program when an administrator's policies change, as the browsers'
// own dynamic refresh does: registry change notifications for the machine's
// and the user's policy keys, waited for by the user-interface thread's
// message loops (no thread of its own), and the program re-reads its policies
// a moment later, once for a burst of writes.
#include <windows.h>

#include <array>
#include <functional>
#include <optional>

#include "platform/ui_queue.h"
#include "platform/win32/thread_waits.h"
#include "platform/win32/unique_handle.h"

namespace zemla::win {

class PolicyWatch {
public:
    // Made on the user-interface thread; `changed` runs there, through `ui`.
    PolicyWatch(IUiQueue& ui, std::function<void()> changed);
    PolicyWatch(const PolicyWatch&) = delete;
    PolicyWatch& operator=(const PolicyWatch&) = delete;

    // How long the watch waits for the rest of a burst of writes.
    static constexpr DWORD kSettleMs = 250;

private:
    struct Watched {
        HKEY root = nullptr;
        UniqueHkey key;
        // The policies' own key, watched with all below it; otherwise the
        // key above it, watched only for the policies' key to appear.
        bool onPolicies = false;
        UniqueKernelHandle event;
        std::optional<ThreadWait> wait;
        bool fired = false;  // told of a change, not watched again yet
    };

    void Changed();
    void Settled();
    // Opens and arms the root's policies key afresh, or the key above it
    // while there is none; false when neither could be watched.
    static bool Watch(Watched& w);

    IUiQueue& ui_;
    std::function<void()> changed_;
    UniqueKernelHandle settle_;  // a timer: the burst is over
    std::optional<ThreadWait> settleWait_;
    bool settling_ = false;
    std::array<Watched, 2> watched_;  // the machine's, the user's
};

}  // namespace zemla::win

#include "store/win32/policy_watch.h"

namespace zemla::win {
namespace {

// Policies live under Software\Policies of either root; the program's own
// key below it may not exist yet, and is then made by the administrator's
// tools, which the watch of the whole subtree sees.
UniqueHkey OpenToWatch(HKEY root) {
    UniqueHkey key;
    if (::RegOpenKeyExW(root, L"Software\\Policies", 0, KEY_NOTIFY, key.put()) == ERROR_SUCCESS) return key;
    // No policies at all on this machine yet: the key above them.
    if (::RegOpenKeyExW(root, L"Software", 0, KEY_NOTIFY, key.put()) == ERROR_SUCCESS) return key;
    return UniqueHkey{};
}

bool Arm(const UniqueHkey& key, HANDLE event) {
    // Asynchronous: tied to the thread that waits for the watch (the
    // user-interface thread, which lives as long as the program).
    return key && ::RegNotifyChangeKeyValue(key.get(), TRUE, REG_NOTIFY_CHANGE_NAME | REG_NOTIFY_CHANGE_LAST_SET,
                                            event, TRUE) == ERROR_SUCCESS;
}

}  // namespace

PolicyWatch::PolicyWatch(IUiQueue& ui, std::function<void()> changed)
    : ui_(ui), changed_(std::move(changed)), settle_(::CreateWaitableTimerW(nullptr, FALSE, nullptr)) {
    if (!settle_) return;
    settleWait_.emplace(settle_.get(), [this] { Settled(); });
    const HKEY roots[] = {HKEY_LOCAL_MACHINE, HKEY_CURRENT_USER};
    for (std::size_t i = 0; i < watched_.size(); ++i) {
        Watched& w = watched_[i];
        w.key = OpenToWatch(roots[i]);
        w.event.reset(::CreateEventW(nullptr, FALSE, FALSE, nullptr));
        if (w.event && Arm(w.key, w.event.get())) {
            w.wait.emplace(w.event.get(), [this, &w] {
                w.fired = true;
                Changed();
            });
        }
    }
}

void PolicyWatch::Changed() {
    // The first write of a burst: the rest of it comes meanwhile, and a key
    // that told of it is not watched again until it is over.
    if (settling_) return;
    settling_ = true;
    LARGE_INTEGER due;
    due.QuadPart = -static_cast<LONGLONG>(kSettleMs) * 10000;
    if (!::SetWaitableTimer(settle_.get(), &due, 0, nullptr, nullptr, FALSE)) Settled();
}

void PolicyWatch::Settled() {
    settling_ = false;
    // Each key that told of a change watched again before the re-read, so
    // that no change after it is missed; the other's watch still stands.
    for (Watched& w : watched_) {
        if (!w.fired) continue;
        w.fired = false;
        (void)Arm(w.key, w.event.get());
    }
    ui_.Post(changed_);
}

}  // namespace zemla::win

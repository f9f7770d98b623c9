#include "store/win32/policy_watch.h"

namespace zemla::win {
namespace {

constexpr wchar_t kPolicies[] = L"Software\\Policies";

bool Arm(const UniqueHkey& key, bool subtree, DWORD filter, HANDLE event) {
    // Asynchronous: tied to the thread that waits for the watch (the
    // user-interface thread, which lives as long as the program).
    return key && ::RegNotifyChangeKeyValue(key.get(), subtree ? TRUE : FALSE, filter, event, TRUE) ==
                      ERROR_SUCCESS;
}

}  // namespace

bool PolicyWatch::Watch(Watched& w) {
    // A few rounds at most: the policies' key may come or go between the
    // look for it and the arming of the key above it.
    for (int round = 0; round < 3; ++round) {
        UniqueHkey policies;
        if (::RegOpenKeyExW(w.root, kPolicies, 0, KEY_NOTIFY, policies.put()) == ERROR_SUCCESS) {
            // Everything below: the program's own key there may be made
            // later by the administrator's tools.
            if (Arm(policies, true, REG_NOTIFY_CHANGE_NAME | REG_NOTIFY_CHANGE_LAST_SET, w.event.get())) {
                w.key = std::move(policies);
                w.onPolicies = true;
                return true;
            }
            continue;  // deleted meanwhile
        }
        // No policies on this machine or for this user yet. Only the names
        // right below Software: every program's own writes under it (this
        // one's rules and counts among them) must not count as a change.
        UniqueHkey software;
        if (::RegOpenKeyExW(w.root, L"Software", 0, KEY_NOTIFY, software.put()) != ERROR_SUCCESS ||
            !Arm(software, false, REG_NOTIFY_CHANGE_NAME, w.event.get())) {
            w.key.reset();
            w.onPolicies = false;
            return false;
        }
        w.key = std::move(software);
        w.onPolicies = false;
        // Made between the look and the arming: its making was not seen.
        UniqueHkey late;
        if (::RegOpenKeyExW(w.root, kPolicies, 0, KEY_NOTIFY, late.put()) != ERROR_SUCCESS) return true;
    }
    return static_cast<bool>(w.key);
}

PolicyWatch::PolicyWatch(IUiQueue& ui, std::function<void()> changed)
    : ui_(ui), changed_(std::move(changed)), settle_(::CreateWaitableTimerW(nullptr, FALSE, nullptr)) {
    if (!settle_) return;
    settleWait_.emplace(settle_.get(), [this] { Settled(); });
    const HKEY roots[] = {HKEY_LOCAL_MACHINE, HKEY_CURRENT_USER};
    for (std::size_t i = 0; i < watched_.size(); ++i) {
        Watched& w = watched_[i];
        w.root = roots[i];
        w.event.reset(::CreateEventW(nullptr, FALSE, FALSE, nullptr));
        if (!w.event) continue;
        (void)Watch(w);
        // Waited for even when nothing could be armed: a later round of
        // another root's change tries this one again.
        w.wait.emplace(w.event.get(), [this, &w] {
            w.fired = true;
            Changed();
        });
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
    bool policiesChanged = false;
    // Each key that told of a change opened and watched again before the
    // re-read, so that no change after it is missed: a handle to a deleted
    // key can never be armed again, and a key made anew under the same name
    // is another key.
    for (Watched& w : watched_) {
        if (!w.fired && w.key) continue;
        const bool wasOnPolicies = w.onPolicies;
        const bool fired = w.fired;
        w.fired = false;
        if (!w.event || !Watch(w)) continue;
        // Below Software only the policies' key coming (or going) counts.
        if (fired && (wasOnPolicies || w.onPolicies)) policiesChanged = true;
    }
    if (policiesChanged) ui_.Post(changed_);
}

}  // namespace zemla::win

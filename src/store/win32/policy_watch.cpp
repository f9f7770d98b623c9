#include "store/win32/policy_watch.h"

#include <array>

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
    // Asynchronous: tied to this worker thread, which lives as long as the watch.
    return key && ::RegNotifyChangeKeyValue(key.get(), TRUE, REG_NOTIFY_CHANGE_NAME | REG_NOTIFY_CHANGE_LAST_SET,
                                            event, TRUE) == ERROR_SUCCESS;
}

}  // namespace

PolicyWatch::PolicyWatch(IUiQueue& ui, std::function<void()> changed)
    : ui_(ui), changed_(std::move(changed)), stop_(::CreateEventW(nullptr, TRUE, FALSE, nullptr)) {
    if (stop_) worker_ = std::thread([this] { Run(); });
}

PolicyWatch::~PolicyWatch() {
    if (worker_.joinable()) {
        ::SetEvent(stop_.get());
        worker_.join();
    }
}

void PolicyWatch::Run() {
    const std::array<UniqueHkey, 2> keys = {OpenToWatch(HKEY_LOCAL_MACHINE), OpenToWatch(HKEY_CURRENT_USER)};
    std::array<UniqueHandle<HANDLE, &::CloseHandle>, 2> events;
    for (std::size_t i = 0; i < keys.size(); ++i) {
        events[i].reset(::CreateEventW(nullptr, FALSE, FALSE, nullptr));
        if (!Arm(keys[i], events[i].get())) events[i].reset();
    }
    for (;;) {
        HANDLE waits[3] = {stop_.get()};
        DWORD count = 1;
        for (const auto& e : events) {
            if (e) waits[count++] = e.get();
        }
        const DWORD got = ::WaitForMultipleObjects(count, waits, FALSE, INFINITE);
        if (got == WAIT_OBJECT_0 || got == WAIT_FAILED) return;
        // The rest of a burst of writes, then one re-read; each key watched
        // again before the re-read, so no change after it is missed.
        if (::WaitForSingleObject(stop_.get(), kSettleMs) == WAIT_OBJECT_0) return;
        for (std::size_t i = 0; i < keys.size(); ++i) {
            if (events[i]) (void)Arm(keys[i], events[i].get());
        }
        ui_.Post(changed_);
    }
}

}  // namespace zemla::win

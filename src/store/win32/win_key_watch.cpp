#include "store/win32/win_key_watch.h"

#include "platform/win32/wide.h"

namespace zemla::win {
namespace {

HKEY RootKey(Root root) {
    // The predefined keys are 32-bit values sign-extended to a pointer.
    return reinterpret_cast<HKEY>(static_cast<LONG_PTR>(static_cast<LONG>(static_cast<std::uint32_t>(root))));
}

std::wstring Above(const std::wstring& path) {
    const auto cut = path.rfind(L'\\');
    return cut == std::wstring::npos ? std::wstring() : path.substr(0, cut);
}

}  // namespace

struct WinKeyWatch::Armed {
    UniqueKernelHandle event;
    HANDLE wait = nullptr;
    UniqueHkey key;    // the key itself, everything below it
    UniqueHkey above;  // the key above it: its names, for the key's own coming and going
    ~Armed() {
        // The wait first: the keys let go of below signal this round's event.
        if (wait) ::UnregisterWaitEx(wait, INVALID_HANDLE_VALUE);
    }
};

WinKeyWatch::WinKeyWatch(HKEY root, std::wstring path) : root_(root), path_(std::move(path)) {
    while (!path_.empty() && path_.back() == L'\\') path_.pop_back();
}

WinKeyWatch::~WinKeyWatch() = default;

void CALLBACK WinKeyWatch::Fired(void* flag, BOOLEAN) {
    static_cast<std::atomic<bool>*>(flag)->store(true, std::memory_order_release);
}

bool WinKeyWatch::Changed() {
    if (!stale_.load(std::memory_order_acquire)) return false;
    if (lookAgainAt_ && ::GetTickCount64() < lookAgainAt_) return false;
    stale_.store(false, std::memory_order_release);
    // The new round is armed before the old one goes: no change falls
    // between them.
    bool refused = false;
    auto armed = Arm(refused);
    lookAgainAt_ = 0;
    if (!armed) {
        stale_.store(true, std::memory_order_release);  // unwatched: every read is fresh
        if (refused) lookAgainAt_ = ::GetTickCount64() + kRefusedRetryMs;
    }
    armed_ = std::move(armed);
    return true;
}

std::unique_ptr<WinKeyWatch::Armed> WinKeyWatch::Arm(bool& refused) {
    auto armed = std::make_unique<Armed>();
    armed->event.reset(::CreateEventW(nullptr, FALSE, FALSE, nullptr));
    if (!armed->event ||
        !::RegisterWaitForSingleObject(&armed->wait, armed->event.get(), &WinKeyWatch::Fired, &stale_, INFINITE,
                                       WT_EXECUTEINWAITTHREAD)) {
        armed->wait = nullptr;
        return nullptr;
    }
    constexpr DWORD kNames = REG_NOTIFY_CHANGE_NAME;
    constexpr DWORD kEverything = REG_NOTIFY_CHANGE_NAME | REG_NOTIFY_CHANGE_LAST_SET;
    // Asynchronous, tied to this thread: should it end, the event is
    // signalled and the next look watches again from the thread that looks.
    const auto notify = [&](const UniqueHkey& key, bool subtree, DWORD filter) {
        return ::RegNotifyChangeKeyValue(key.get(), subtree ? TRUE : FALSE, filter, armed->event.get(), TRUE) ==
               ERROR_SUCCESS;
    };
    // A few rounds at most: keys may come or go between a look and the arming.
    for (int round = 0; round < 3; ++round) {
        armed->key.reset();
        armed->above.reset();
        // The nearest key on the path that is there, from the key itself up.
        std::wstring at = path_;
        std::wstring missing;  // the key right below it, not there at the look
        LSTATUS opened = ERROR_FILE_NOT_FOUND;
        while (!at.empty()) {
            UniqueHkey key;
            opened = ::RegOpenKeyExW(root_, at.c_str(), 0, KEY_NOTIFY, key.put());
            if (opened == ERROR_SUCCESS) {
                (at == path_ ? armed->key : armed->above) = std::move(key);
                break;
            }
            key.release();
            // Not allowed to watch it: nothing above could stand in for it.
            if (opened != ERROR_FILE_NOT_FOUND) {
                refused = opened == ERROR_ACCESS_DENIED;
                return nullptr;
            }
            missing = at;
            at = Above(at);
        }
        if (opened != ERROR_SUCCESS) return nullptr;  // not even the first key below the root
        if (armed->key) {
            // And the key above it, for the key's own deletion.
            const std::wstring parent = Above(path_);
            if (!parent.empty() &&
                ::RegOpenKeyExW(root_, parent.c_str(), 0, KEY_NOTIFY, armed->above.put()) != ERROR_SUCCESS) {
                armed->above.release();
            }
            if (!notify(armed->key, true, kEverything)) continue;  // deleted meanwhile
            if (armed->above && !notify(armed->above, false, kNames)) continue;
            return armed;
        }
        // Only the coming of the next key down counts here; made between
        // the look and the arming, its coming was not seen.
        if (!notify(armed->above, false, kNames)) continue;
        UniqueHkey late;
        if (::RegOpenKeyExW(root_, missing.c_str(), 0, KEY_NOTIFY, late.put()) != ERROR_SUCCESS) {
            late.release();
            return armed;
        }
    }
    return nullptr;
}

std::unique_ptr<IKeyWatch> WinKeyWatcher::Watch(Root root, std::string_view path) {
    return std::make_unique<WinKeyWatch>(RootKey(root), Widen(path));
}

}  // namespace zemla::win

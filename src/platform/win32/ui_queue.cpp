#include "platform/win32/ui_queue.h"

namespace zemla::win {
namespace {

constexpr UINT kRunWork = WM_APP + 0x40;
constexpr wchar_t kClass[] = L"ZemlaUiQueue";

}  // namespace

UiQueue::UiQueue() {
    WNDCLASSEXW wc{};
    wc.cbSize = sizeof wc;
    wc.lpfnWndProc = &UiQueue::Proc;
    wc.hInstance = ::GetModuleHandleW(nullptr);
    wc.lpszClassName = kClass;
    ::RegisterClassExW(&wc);  // already registered is fine
    window_ = ::CreateWindowExW(0, kClass, L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr,
                                ::GetModuleHandleW(nullptr), nullptr);
    ::SetWindowLongPtrW(window_, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
}

UiQueue::~UiQueue() {
    if (window_) {
        ::SetWindowLongPtrW(window_, GWLP_USERDATA, 0);
        ::DestroyWindow(window_);
    }
}

void UiQueue::Post(std::function<void()> work) {
    bool wake = false;
    {
        const std::lock_guard lock(mutex_);
        work_.push_back(std::move(work));
        wake = !posted_;
        posted_ = true;
    }
    if (wake) ::PostMessageW(window_, kRunWork, 0, 0);
}

void UiQueue::PostAfter(std::chrono::milliseconds delay, std::function<void()> work) {
    const UINT_PTR timer = ++lastTimer_;
    delayed_.emplace(timer, std::move(work));
    ::SetTimer(window_, timer, static_cast<UINT>(delay.count()), nullptr);
}

void UiQueue::RunDelayed(UINT_PTR timer) {
    ::KillTimer(window_, timer);
    const auto it = delayed_.find(timer);
    if (it == delayed_.end()) return;
    const std::function<void()> work = std::move(it->second);
    delayed_.erase(it);
    try {
        work();
    } catch (...) {
        // Nothing may unwind through the window manager.
    }
}

bool UiQueue::Pending() const {
    const std::lock_guard lock(mutex_);
    return !work_.empty();
}

void UiQueue::Drain() {
    while (!delayed_.empty()) RunDelayed(delayed_.begin()->first);
    RunPosted();
}

void UiQueue::RunPosted() {
    for (;;) {
        std::function<void()> next;
        {
            const std::lock_guard lock(mutex_);
            if (work_.empty()) {
                posted_ = false;
                return;
            }
            next = std::move(work_.front());
            work_.pop_front();
        }
        // One piece of work may post more, or pump messages that run this
        // again: the queue is never walked while a piece runs.
        try {
            next();
        } catch (...) {
            // A failing piece must not stop the ones after it.
        }
    }
}

LRESULT CALLBACK UiQueue::Proc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
    if (msg == kRunWork) {
        if (auto* self = reinterpret_cast<UiQueue*>(::GetWindowLongPtrW(hwnd, GWLP_USERDATA))) {
            self->RunPosted();
        }
        return 0;
    }
    if (msg == WM_TIMER) {
        if (auto* self = reinterpret_cast<UiQueue*>(::GetWindowLongPtrW(hwnd, GWLP_USERDATA))) {
            self->RunDelayed(wp);
        }
        return 0;
    }
    return ::DefWindowProcW(hwnd, msg, wp, lp);
}

}  // namespace zemla::win

#include "platform/win32/ui_queue.h"

#include "platform/win32/module_path.h"

namespace zemla::win {
namespace {

constexpr UINT kRunWork = WM_APP + 0x40;
// Sent (not posted) from other threads: sets the guard, as only the window's
// own thread can set its timers. A sent message is handled by whatever loop
// the thread is in, and no loop can drop it.
constexpr UINT kSetGuard = WM_APP + 0x41;
// The guard's timer; the delayed work's timers count up from 1.
constexpr UINT_PTR kGuardTimer = ~UINT_PTR{0};
constexpr wchar_t kClass[] = L"ZemlaUiQueue";
// The work waits this long when its wake-up could not be posted.
constexpr UINT kRetryMs = 50;
// A wake-up posted and not received after this long is taken for lost, and
// the guard runs the work: a dialog box's own loop drops the message it has
// just fetched when the box ends meanwhile (a message sent to it from another
// thread or process ends it), and nothing else would wake the queue again.
constexpr UINT kLostAfterMs = 600;

}  // namespace

UiQueue::UiQueue(PostFn post)
    : post_(post ? std::move(post) : PostFn([](HWND window, UINT message) {
          return ::PostMessageW(window, message, 0, 0) != FALSE;
      })) {
    WNDCLASSEXW wc{};
    wc.cbSize = sizeof wc;
    wc.lpfnWndProc = &UiQueue::Proc;
    wc.hInstance = CodeModule();
    wc.lpszClassName = kClass;
    ::RegisterClassExW(&wc);  // already registered is fine
    window_ = ::CreateWindowExW(0, kClass, L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr,
                                CodeModule(), nullptr);
    ::SetWindowLongPtrW(window_, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
    thread_ = ::GetCurrentThreadId();
}

UiQueue::~UiQueue() {
    if (window_) {
        ::SetWindowLongPtrW(window_, GWLP_USERDATA, 0);
        ::DestroyWindow(window_);
    }
}

void UiQueue::Post(std::function<void()> work) {
    {
        const std::lock_guard lock(mutex_);
        work_.push_back(std::move(work));
    }
    Wake();
}

void UiQueue::Wake() {
    {
        const std::lock_guard lock(mutex_);
        // One on its way is enough: the guard set with it covers its loss.
        if (work_.empty() || posted_) return;
        posted_ = true;
    }
    // The thread's message queue may be full, say: the guard then runs the
    // work soon, else only if the wake-up is lost on its way.
    const UINT guardMs = post_(window_, kRunWork) ? kLostAfterMs : kRetryMs;
    if (::GetCurrentThreadId() == thread_) {
        SetGuard(guardMs);
    } else if (!::SendNotifyMessageW(window_, kSetGuard, guardMs, 0)) {
        // The window is going: the next piece posted tries again.
        const std::lock_guard lock(mutex_);
        posted_ = false;
    }
}

void UiQueue::SetGuard(UINT ms) {
    if (!window_) return;
    // One set is enough: should it go off while a wake-up is still on its
    // way, it runs the work a moment early, and the wake-up finds nothing.
    if (guardSet_ && ms > kRetryMs) return;
    guardSet_ = ::SetTimer(window_, kGuardTimer, ms, nullptr) != 0;
    if (!guardSet_) {
        // Nothing would cover this wake-up's loss: the next piece posted
        // sends its own.
        const std::lock_guard lock(mutex_);
        posted_ = false;
    }
}

void UiQueue::Guard() {
    ::KillTimer(window_, kGuardTimer);
    guardSet_ = false;
    {
        const std::lock_guard lock(mutex_);
        // Whatever wake-up was on its way has arrived or is lost: what is
        // posted from here on sends its own, also when nothing is left to
        // run now (a piece's own loop ran it), or it would wait for one that
        // never comes.
        posted_ = false;
        if (work_.empty()) return;
    }
    RunPosted();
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
            if (work_.empty()) return;
            next = std::move(work_.front());
            work_.pop_front();
        }
        // One piece of work may post more, or pump messages (a message box
        // does) that run this again for what was posted meanwhile: the
        // queue is never walked while a piece runs.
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
            // The wake-up has arrived: what is posted from here on, while a
            // piece runs a nested message loop too, sends one of its own.
            {
                const std::lock_guard lock(self->mutex_);
                self->posted_ = false;
            }
            self->RunPosted();
        }
        return 0;
    }
    if (msg == kSetGuard) {
        if (auto* self = reinterpret_cast<UiQueue*>(::GetWindowLongPtrW(hwnd, GWLP_USERDATA))) {
            self->SetGuard(static_cast<UINT>(wp));
        }
        return 0;
    }
    if (msg == WM_TIMER) {
        if (auto* self = reinterpret_cast<UiQueue*>(::GetWindowLongPtrW(hwnd, GWLP_USERDATA))) {
            if (wp == kGuardTimer) {
                self->Guard();
            } else {
                self->RunDelayed(wp);
            }
        }
        return 0;
    }
    return ::DefWindowProcW(hwnd, msg, wp, lp);
}

}  // namespace zemla::win

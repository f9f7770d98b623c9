#pragma once
// The user-interface thread's queue of posted work: a message-only window
// that runs the work in the order it was posted. It starts no thread: a
// wake-up that cannot be posted, or never arrives, is made good by a timer of
// the window itself (a thread-pool timer would keep two threads, about two
// megabytes under Wine, for the program's whole life).
#include <windows.h>

#include <deque>
#include <functional>
#include <map>
#include <mutex>

#include "platform/ui_queue.h"

namespace zemla::win {

class UiQueue final : public IUiQueue {
public:
    // How the wake-up message is sent: PostMessageW, but for tests that
    // make it fail.
    using PostFn = std::function<bool(HWND window, UINT message)>;

    // Made on the user-interface thread, whose messages run the work.
    explicit UiQueue(PostFn post = nullptr);
    ~UiQueue() override;
    UiQueue(const UiQueue&) = delete;
    UiQueue& operator=(const UiQueue&) = delete;

    void Post(std::function<void()> work) override;
    void PostAfter(std::chrono::milliseconds delay, std::function<void()> work) override;
    // Runs everything posted so far, delayed work included, at once (at
    // exit, so that nothing is lost).
    void Drain();
    bool Pending() const;

private:
    static LRESULT CALLBACK Proc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp);
    // Posts the wake-up unless one is on its way, and sets the guard: should
    // it fail, or never arrive, the guard's timer runs the work instead.
    void Wake();
    // User-interface thread only.
    void SetGuard(UINT ms);
    void Guard();
    void RunDelayed(UINT_PTR timer);
    void RunPosted();

    PostFn post_;
    HWND window_ = nullptr;
    DWORD thread_ = 0;  // the user-interface thread's
    bool guardSet_ = false;  // user-interface thread only
    mutable std::mutex mutex_;
    std::deque<std::function<void()>> work_;
    bool posted_ = false;  // a wake-up was sent and has not arrived, nor has the guard gone off since
    std::map<UINT_PTR, std::function<void()>> delayed_;  // by timer, user-interface thread only
    UINT_PTR lastTimer_ = 0;
};

}  // namespace zemla::win

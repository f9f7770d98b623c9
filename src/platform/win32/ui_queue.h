#pragma once
// The user-interface thread's queue of posted work: a message-only window
// that runs the work in the order it was posted.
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
    static void CALLBACK Retry(PTP_CALLBACK_INSTANCE, void* self, PTP_TIMER);
    // Sends the wake-up unless one is on its way; on failure, or when the
    // one on its way never arrives, tries again from the thread pool until
    // one gets through.
    void Wake();
    void TryAgainIn(DWORD ms);
    void RunDelayed(UINT_PTR timer);
    void RunPosted();

    PostFn post_;
    HWND window_ = nullptr;
    PTP_TIMER retry_ = nullptr;
    mutable std::mutex mutex_;
    std::deque<std::function<void()>> work_;
    bool posted_ = false;  // a wake-up message is on its way, not yet received
    ULONGLONG postedAt_ = 0;  // when it was posted
    std::map<UINT_PTR, std::function<void()>> delayed_;  // by timer, user-interface thread only
    UINT_PTR lastTimer_ = 0;
};

}  // namespace zemla::win

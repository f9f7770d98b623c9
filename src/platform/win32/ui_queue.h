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
    // Made on the user-interface thread, whose messages run the work.
    UiQueue();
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
    HWND window_ = nullptr;
    mutable std::mutex mutex_;
    std::deque<std::function<void()>> work_;
    bool posted_ = false;  // a wake-up message is on its way
    std::map<UINT_PTR, std::function<void()>> delayed_;  // by timer, user-interface thread only
    UINT_PTR lastTimer_ = 0;
    void RunDelayed(UINT_PTR timer);
    void RunPosted();
};

}  // namespace zemla::win

#pragma once
// The user-interface thread's queue of posted work: a message-only window
// that runs the work in the order it was posted.
#include <windows.h>

#include <deque>
#include <functional>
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
    // Runs everything posted so far, at once (at exit, so nothing is lost).
    void Drain();
    bool Pending() const;

private:
    static LRESULT CALLBACK Proc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp);
    HWND window_ = nullptr;
    mutable std::mutex mutex_;
    std::deque<std::function<void()>> work_;
    bool posted_ = false;  // a wake-up message is on its way
};

}  // namespace zemla::win

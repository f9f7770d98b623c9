#pragma once
// Work for the program's one user-interface thread, run after the message
// being handled now: a browser waiting for its answer is answered first, and
// a worker thread hands its results back here.
#include <chrono>
#include <functional>

namespace zemla {

class IUiQueue {
public:
    virtual ~IUiQueue() = default;
    // Safe from any thread; the work runs on the user-interface thread.
    virtual void Post(std::function<void()> work) = 0;
    // On the user-interface thread: the work runs there after `delay`, so
    // that what a burst leaves to do is done once for the whole burst.
    virtual void PostAfter(std::chrono::milliseconds delay, std::function<void()> work) = 0;
};

}  // namespace zemla

#pragma once
// Work for the program's one user-interface thread, run after the message
// being handled now: a browser waiting for its answer is answered first, and
// a worker thread hands its results back here.
#include <functional>

namespace zemla {

class IUiQueue {
public:
    virtual ~IUiQueue() = default;
    // Safe from any thread; the work runs on the user-interface thread.
    virtual void Post(std::function<void()> work) = 0;
};

}  // namespace zemla

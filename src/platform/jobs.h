#pragma once
// Work that runs on a thread of its own, so that the user-interface thread
// (and with it every browser waiting for a pop-up decision) never waits for
// it. A job hands its results back through the IUiQueue.
#include <functional>
#include <memory>

namespace zemla {

// A job under way. Destroying it waits for the job to end: a job must look
// at its own stop flag often.
class IJob {
public:
    virtual ~IJob() = default;
};

class IJobRunner {
public:
    virtual ~IJobRunner() = default;
    virtual std::unique_ptr<IJob> Start(std::function<void()> job) = 0;
};

// Each job on a new thread.
class ThreadJobRunner final : public IJobRunner {
public:
    std::unique_ptr<IJob> Start(std::function<void()> job) override;
};

}  // namespace zemla

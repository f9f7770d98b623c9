#include "platform/jobs.h"

#include <thread>

namespace zemla {
namespace {

class ThreadJob final : public IJob {
public:
    explicit ThreadJob(std::function<void()> job) : thread_(std::move(job)) {}
    ~ThreadJob() override { thread_.join(); }

private:
    std::thread thread_;
};

}  // namespace

std::unique_ptr<IJob> ThreadJobRunner::Start(std::function<void()> job) {
    return std::make_unique<ThreadJob>(std::move(job));
}

}  // namespace zemla

// What the program relies on from a job runner, held against the test's
// runner (each job at once, on the calling thread) and the real one (each
// job on a thread of its own), with the shape the program starts: a pass
// over the registry or a folder that runs to its end, its handle destroyed
// when the window closes or a new pass begins, after which nothing of it
// may still run.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <thread>

#include "fakes.h"
#include "platform/jobs.h"

namespace zemla::test {
namespace {

std::unique_ptr<IJobRunner> Runner(int which) {
    if (which == 0) return std::make_unique<InlineJobRunner>();
    return std::make_unique<ThreadJobRunner>();
}

class JobsContract : public ::testing::TestWithParam<int> {};

TEST_P(JobsContract, AJobRunsOnceAndHasEndedWhenItsHandleIsGone) {
    auto runner = Runner(GetParam());
    std::atomic<int> runs{0};
    std::atomic<bool> ended{false};
    auto job = runner->Start([&] {
        ++runs;
        std::this_thread::sleep_for(std::chrono::milliseconds(30));
        ended = true;
    });
    ASSERT_TRUE(job);
    job.reset();
    EXPECT_TRUE(ended);
    EXPECT_EQ(runs, 1);
}

INSTANTIATE_TEST_SUITE_P(Runners, JobsContract, ::testing::Values(0, 1),
                         [](const auto& info) { return info.param == 0 ? "Inline" : "Thread"; });

}  // namespace
}  // namespace zemla::test

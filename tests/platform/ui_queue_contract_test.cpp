// What the program relies on from the user-interface queue. Runs natively
// against the test's queue and under Wine against the real one, with the
// shapes the program posts:
//
// - Post from the user-interface thread while a browser waits (the
//   decision's notices), from work already running (a list's next batch),
//   and several before the thread gets to any (a burst of requests).
// - PostAfter with the decision's 300 ms and the tray's retry delays (2 s
//   and longer), beside work posted at once, and from delayed work.
//
// Posts from worker threads (the lists, the cleaners, Tell A Friend) reach
// only the real queue: the test's queue lives on the test's one thread, and
// the Wine tests of the queue itself cover them.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ui_queue_contract.h"

namespace zemla::test {
namespace {

using std::chrono::milliseconds;

class UiQueueContract : public ::testing::Test {
protected:
    void SetUp() override { q_ = MakeContractQueue(); }
    IUiQueue& queue() { return *q_.queue; }
    void Run(milliseconds time) { q_.run(time); }
    std::function<void()> Note(std::string what) {
        return [this, what] { ran_.push_back(what); };
    }

    ContractQueue q_;
    std::vector<std::string> ran_;
};

TEST_F(UiQueueContract, PostedWorkRunsLaterInTheOrderPosted) {
    for (const char* what : {"a", "b", "c"}) queue().Post(Note(what));
    EXPECT_TRUE(ran_.empty()) << "nothing runs inside Post";
    Run(milliseconds(200));
    EXPECT_EQ(ran_, (std::vector<std::string>{"a", "b", "c"}));
}

TEST_F(UiQueueContract, WorkPostedByWorkRunsAfterThePieceThatPostedIt) {
    queue().Post([this] {
        ran_.push_back("first begins");
        queue().Post(Note("posted by first"));
        ran_.push_back("first ends");
    });
    queue().Post(Note("second"));
    Run(milliseconds(200));
    EXPECT_EQ(ran_, (std::vector<std::string>{"first begins", "first ends", "second", "posted by first"}));
}

TEST_F(UiQueueContract, DelayedWorkRunsAfterWorkPostedAtOnceAndByWhenItFallsDue) {
    queue().PostAfter(milliseconds(2000), Note("tray retry"));
    queue().PostAfter(milliseconds(300), Note("records"));
    queue().Post(Note("notices"));
    Run(milliseconds(2600));
    EXPECT_EQ(ran_, (std::vector<std::string>{"notices", "records", "tray retry"}));
}

TEST_F(UiQueueContract, DelayedWorkMayPostAndDelayMore) {
    queue().PostAfter(milliseconds(300), [this] {
        ran_.push_back("records");
        queue().PostAfter(milliseconds(300), Note("records again"));
        queue().Post(Note("after records"));
    });
    Run(milliseconds(900));
    EXPECT_EQ(ran_, (std::vector<std::string>{"records", "after records", "records again"}));
}

}  // namespace
}  // namespace zemla::test

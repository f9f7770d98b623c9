// The policy watch over the real registry: a policy an administrator writes
// while the program runs reaches it within two seconds, once for a burst,
// with no thread of the watch's own.
#include <gtest/gtest.h>
#include <windows.h>

#include <chrono>

#include "platform/win32/ui_queue.h"
#include "store/policies.h"
#include "store/win32/policy_watch.h"
#include "store/win32/win_registry.h"
#include "thread_count.h"
#include "win_test_support.h"

namespace zemla::test {
namespace {

constexpr wchar_t kKey[] = L"Software\\Policies\\Fendrel\\Zemla Pop-Ups";

class PolicyWatchTest : public ::testing::Test {
protected:
    // The machine's policies would win over the user's the test writes: none
    // are left from anything that ran in this prefix before.
    void SetUp() override { Clear(); }
    void TearDown() override { Clear(); }
    static void Clear() {
        ::RegDeleteTreeW(HKEY_LOCAL_MACHINE, L"Software\\Policies\\Fendrel");
        ::RegDeleteTreeW(HKEY_CURRENT_USER, L"Software\\Policies\\Fendrel");
    }
    static void Write(const wchar_t* name, DWORD value) {
        ::RegSetKeyValueW(HKEY_CURRENT_USER, kKey, name, REG_DWORD, &value, sizeof value);
    }
};

TEST_F(PolicyWatchTest, APolicyWrittenWhileRunningIsSeenWithinTwoSecondsOnceForABurst) {
    win::UiQueue ui;
    int changes = 0;
    win::WinRegistry registry;
    std::optional<PolicyValue> seen;
    const int threads = ThreadsOfThisProcess();
    ASSERT_GT(threads, 0);
    win::PolicyWatch watch(ui, [&] {
        ++changes;
        seen = Policies::Read(registry).Value(Policy::AllowDeactivate);
    });
    Pump(300);
    ASSERT_EQ(changes, 0);
    // The loop below waits for the change beside its messages.
    EXPECT_LE(ThreadsOfThisProcess(), threads) << "the watch started a thread";

    const auto start = std::chrono::steady_clock::now();
    for (DWORD i = 0; i < 10; ++i) Write(L"AllowDeactivate", i % 2);
    ASSERT_TRUE(PumpUntil([&] { return changes > 0; }, 2000)) << "no word of the change within two seconds";
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(2));
    Pump(2 * win::PolicyWatch::kSettleMs);
    EXPECT_LE(changes, 2) << "a burst of writes is read again once, or twice at most";
    ASSERT_TRUE(seen);
    EXPECT_EQ(seen->value, 1u);
    EXPECT_EQ(seen->from, PolicyScope::User);

    // Taken away again: seen too.
    const int before = changes;
    ::RegDeleteTreeW(HKEY_CURRENT_USER, L"Software\\Policies\\Fendrel");
    ASSERT_TRUE(PumpUntil([&] { return changes > before; }, 2000));
    EXPECT_FALSE(seen);
}

}  // namespace
}  // namespace zemla::test

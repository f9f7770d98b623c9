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

// Where the user has no policies at all (a new account; a fresh Wine
// prefix), writes elsewhere under Software are none of the watch's business,
// while the policies' key appearing later is.
TEST_F(PolicyWatchTest, WithoutAPoliciesKeyOnlyItsArrivalIsSeen) {
    ::RegDeleteTreeW(HKEY_CURRENT_USER, L"Software\\Policies");
    ::RegDeleteKeyW(HKEY_CURRENT_USER, L"Software\\Policies");
    HKEY probe = nullptr;
    ASSERT_NE(::RegOpenKeyExW(HKEY_CURRENT_USER, L"Software\\Policies", 0, KEY_READ, &probe), ERROR_SUCCESS);
    win::UiQueue ui;
    int changes = 0;
    win::WinRegistry registry;
    std::optional<PolicyValue> seen;
    win::PolicyWatch watch(ui, [&] {
        ++changes;
        seen = Policies::Read(registry).Value(Policy::AllowDeactivate);
    });
    Pump(300);

    // A rule and a count of the program's own, another program's setting,
    // a key another program makes.
    const DWORD one = 1;
    ::RegSetKeyValueW(HKEY_CURRENT_USER, L"Software\\Fendrel\\http://watch.example/", L"BlockStatus", REG_DWORD,
                      &one, sizeof one);
    ::RegSetKeyValueW(HKEY_CURRENT_USER, L"Software\\Zemla Watch Test\\Deep\\Er", L"Value", REG_DWORD, &one,
                      sizeof one);
    Pump(3 * win::PolicyWatch::kSettleMs + 500);
    EXPECT_EQ(changes, 0) << "writes outside the policies were taken for a change of them";
    ::RegDeleteTreeW(HKEY_CURRENT_USER, L"Software\\Fendrel\\http://watch.example/");
    ::RegDeleteKeyW(HKEY_CURRENT_USER, L"Software\\Fendrel\\http://watch.example/");
    ::RegDeleteTreeW(HKEY_CURRENT_USER, L"Software\\Zemla Watch Test");
    ::RegDeleteKeyW(HKEY_CURRENT_USER, L"Software\\Zemla Watch Test");

    // The administrator's tools make the key with the policy.
    Write(L"AllowDeactivate", 1);
    ASSERT_TRUE(PumpUntil([&] { return seen.has_value(); }, 2000)) << "the policies' key appearing was missed";
    EXPECT_EQ(seen->value, 1u);
    // And a change below it from then on.
    Write(L"AllowDeactivate", 0);
    ASSERT_TRUE(PumpUntil([&] { return seen && seen->value == 0u; }, 2000));
}

// The policies' key deleted and made again: the new key is watched, not
// the handle of the one that went.
TEST_F(PolicyWatchTest, APoliciesKeyDeletedAndMadeAgainIsStillWatched) {
    Write(L"AllowDeactivate", 1);
    win::UiQueue ui;
    int changes = 0;
    win::WinRegistry registry;
    std::optional<PolicyValue> seen;
    win::PolicyWatch watch(ui, [&] {
        ++changes;
        seen = Policies::Read(registry).Value(Policy::AllowDeactivate);
    });
    Pump(300);
    for (int round = 0; round < 2; ++round) {
        ::RegDeleteTreeW(HKEY_CURRENT_USER, L"Software\\Policies");
        ::RegDeleteKeyW(HKEY_CURRENT_USER, L"Software\\Policies");
        ASSERT_TRUE(PumpUntil([&] { return changes > 0 && !seen; }, 2000)) << "the deletion, round " << round;
        Write(L"AllowDeactivate", 0);
        ASSERT_TRUE(PumpUntil([&] { return seen && seen->value == 0u; }, 2000)) << "made again, round " << round;
        Write(L"AllowDeactivate", 1);
        ASSERT_TRUE(PumpUntil([&] { return seen && seen->value == 1u; }, 2000)) << "changed again, round " << round;
    }
}

}  // namespace
}  // namespace zemla::test

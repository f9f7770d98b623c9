#include <gtest/gtest.h>

#include "fake_registry.h"
#include "shell/policy_rows.h"
#include "store/registry.h"

namespace zemla::test {
namespace {

std::string PatternKey(std::string_view list) { return std::string(kPolicyKey) + "\\" + std::string(list); }

TEST(PolicyRowsTest, EachPolicyInForceEachPatternUnderItsListAndEachSkippedOneWithItsReason) {
    FakeRegistry registry;
    auto set = [&](Root root, std::string_view name, std::uint32_t value) {
        (void)registry.SetValue(root, kPolicyKey, name, DwordData(value), false);
    };
    auto pattern = [&](Root root, std::string_view list, std::string_view entry, std::string_view text) {
        (void)registry.SetValue(root, PatternKey(list), entry, StringData(text), false);
    };
    set(Root::CurrentUser, "AllowDeactivate", 0);
    set(Root::LocalMachine, "DefaultPopupsSetting", 3);
    set(Root::CurrentUser, "PlaySound", 1);
    set(Root::LocalMachine, "TellAFriendEnabled", 0);
    pattern(Root::LocalMachine, "PopupsBlockedForUrls", "2", "[*.]ads.example");
    pattern(Root::LocalMachine, "PopupsBlockedForUrls", "1", "bad pattern");
    pattern(Root::CurrentUser, "PopupsAllowedForUrls", "1", "https://intranet.example:8443/app/");
    pattern(Root::CurrentUser, "PopupsAllowedForUrls", "10", "*");
    pattern(Root::CurrentUser, "PopupsAllowedForUrls", "2", "[*.]corp.example");

    const Policies policies = Policies::Read(registry);
    const std::vector<PolicyRow> rows = PolicyRows(policies);
    struct Want {
        const char* policy;
        const char* value;
        const char* from;
        bool skipped;
    };
    const Want want[] = {
        {"PopupsAllowedForUrls", "https://intranet.example:8443/app/", "user", false},
        {"PopupsAllowedForUrls", "[*.]corp.example", "user", false},
        {"PopupsAllowedForUrls", "*", "user", false},
        {"PopupsBlockedForUrls", "[*.]ads.example", "machine", false},
        {"PopupsBlockedForUrls", "bad pattern", "machine", true},
        {"DefaultPopupsSetting", "3 (ask)", "machine", false},
        {"AllowDeactivate", "0 (off)", "user", false},
        {"PlaySound", "1 (on)", "user", false},
        {"TellAFriendEnabled", "0 (off)", "machine", false},
    };
    ASSERT_EQ(rows.size(), std::size(want));
    for (std::size_t i = 0; i < rows.size(); ++i) {
        EXPECT_EQ(rows[i].policy, want[i].policy) << i;
        EXPECT_EQ(rows[i].value, want[i].value) << i;
        EXPECT_EQ(rows[i].from, want[i].from) << i;
        EXPECT_EQ(rows[i].skipped, want[i].skipped) << i;
        EXPECT_FALSE(rows[i].note.empty()) << i;
    }
    // A skipped entry names itself and says why.
    EXPECT_EQ(rows[4].note.rfind("Skipped (entry 1): ", 0), 0u) << rows[4].note;
    EXPECT_GT(rows[4].note.size(), std::string("Skipped (entry 1): ").size());
    EXPECT_EQ(rows[0].note, "Allows");
    EXPECT_EQ(rows[3].note, "Blocks");
    EXPECT_EQ(rows[7].note, "Play a sound") << "the table's caption says what it does";
}

TEST(PolicyRowsTest, NothingSetListsNothing) {
    FakeRegistry registry;
    EXPECT_TRUE(PolicyRows(Policies::Read(registry)).empty());
}

}  // namespace
}  // namespace zemla::test

#include <gtest/gtest.h>

#include "fake_registry.h"
#include "fakes.h"
#include "store/site_store.h"

namespace zemla::test {
namespace {

class SiteStoreTest : public ::testing::Test {
protected:
    FakeRegistry fake;
    FakeClock clock;
    RegistryAccess reg{fake, clock};
    SiteStore store{reg, Root::LocalMachine};
};

TEST_F(SiteStoreTest, RulesReadBackAsThreeDigitsUnderTheWholeUrl) {
    store.RememberRule("http://a.example/one", BlockStatus::Block);
    store.RememberRule("http://a.example/two", BlockStatus::Allow);
    EXPECT_EQ(store.ReadRule("http://a.example/one"), "002");
    EXPECT_EQ(store.ReadRule("http://a.example/two"), "001");
    EXPECT_EQ(store.ReadRule("http://a.example/"), kNotFound);
    store.RememberRule("http://a.example/one", BlockStatus::Allow);
    EXPECT_EQ(store.ReadRule("http://a.example/one"), "001");
    EXPECT_TRUE(fake.KeyExists(Root::LocalMachine, "Software\\Fendrel\\http://a.example/one"));
}

TEST_F(SiteStoreTest, CountsAddOneToTheNumberStored) {
    const std::pair<const char*, const char*> cases[] = {
        {nullptr, "1"}, {"41", "42"}, {"junk", "1"}, {" 9 ", "10"}, {"2.5", "3.5"}};
    for (const auto& [stored, expected] : cases) {
        fake.DeleteValue(Root::LocalMachine, kLogKey, "p");
        if (stored) reg.WriteRegistryString(Root::LocalMachine, kLogKey, "p", stored);
        store.CountBlocked("p");
        EXPECT_EQ(store.ReadCount("p"), expected) << (stored ? stored : "absent");
    }
}

TEST_F(SiteStoreTest, DateIsStampedOnceAndWipeResetsIt) {
    store.StampDateIfMissing();
    EXPECT_EQ(store.ReadDate(), "12/12/2026");
    clock.today = {2027, 1, 2};
    store.StampDateIfMissing();
    EXPECT_EQ(store.ReadDate(), "12/12/2026");
    store.RememberRule("page", BlockStatus::Block);
    store.CountBlocked("page");
    store.WipeLog();
    EXPECT_EQ(store.ReadDate(), "02/01/2027");
    EXPECT_EQ(store.ReadCount("page"), kNotFound);
    EXPECT_EQ(store.ReadRule("page"), "002") << "a wipe keeps the rules";
    store.WipeLog();  // no log key: still stamps
    EXPECT_EQ(store.ReadDate(), "02/01/2027");
}

TEST_F(SiteStoreTest, ListsSkipTheLogKeyAndForgettingKeepsTheCount) {
    store.RememberRule("http://b.example/", BlockStatus::Block);
    store.RememberRule("http://a.example/", BlockStatus::Allow);
    store.CountBlocked("http://b.example/");
    store.CountBlocked("http://b.example/");
    store.CountBlocked("http://c.example/");
    EXPECT_EQ(store.ListRulePages(),
              (std::vector<std::string>{"http://a.example/", "http://b.example/"}));
    const auto counts = store.ListCounts();
    ASSERT_EQ(counts.size(), 2u);
    EXPECT_EQ(counts[0].url, "http://b.example/");
    EXPECT_EQ(counts[0].count, "2");
    EXPECT_EQ(counts[1].url, "http://c.example/");

    store.ForgetRule("http://b.example/");
    EXPECT_EQ(store.ListRulePages(), std::vector<std::string>{"http://a.example/"});
    EXPECT_EQ(store.ReadCount("http://b.example/"), "2");
}

TEST(SiteStoreRootTest, FallsBackToTheCurrentUserWhenTheMachineKeyIsReadOnly) {
    FakeRegistry fake;
    EXPECT_EQ(SiteStore::ChooseDataRoot(fake), Root::LocalMachine);
    fake.SetReadOnly(Root::LocalMachine);
    EXPECT_EQ(SiteStore::ChooseDataRoot(fake), Root::CurrentUser);

    FakeClock clock;
    RegistryAccess reg{fake, clock};
    SiteStore store{reg, SiteStore::ChooseDataRoot(fake)};
    store.RememberRule("page", BlockStatus::Block);
    store.CountBlocked("page");
    EXPECT_EQ(store.ReadRule("page"), "002");
    EXPECT_EQ(store.ReadCount("page"), "1");
    EXPECT_TRUE(fake.KeyExists(Root::CurrentUser, "Software\\Fendrel\\page"));
}

}  // namespace
}  // namespace zemla::test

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

// A rule is made from names read back from the record or the registry: a
// name that names no page never reaches the program's own key, and
// forgetting it forgets nothing.
TEST_F(SiteStoreTest, ANameThatNamesNoPageNeitherWritesNorForgetsTheProgramsKey) {
    store.RememberRule("http://a.example/", BlockStatus::Block);
    store.RememberSiteRule("a.example", BlockStatus::Allow);
    for (const char* nothing : {"", "\\", "\\\\"}) {
        EXPECT_EQ(store.RememberRule(nothing, BlockStatus::Allow), RegStatus::Failed) << "\"" << nothing << "\"";
        EXPECT_EQ(store.RememberSiteRule(nothing, BlockStatus::Allow), RegStatus::Failed);
        EXPECT_EQ(store.ForgetRule(nothing), RegStatus::Ok);
        EXPECT_EQ(store.ForgetSiteRule(nothing), RegStatus::Ok);
    }
    EXPECT_EQ(fake.QueryValue(Root::LocalMachine, "Software\\Fendrel", "BlockStatus", 16).Status(),
              RegStatus::Missing);
    EXPECT_EQ(store.ReadRule("http://a.example/"), "002") << "every other rule stays";
    EXPECT_EQ(store.ReadSiteRule("a.example"), "001");
}

TEST_F(SiteStoreTest, TheCountsKeyIsNoPageHoweverItIsSpelled) {
    store.CountBlocked("http://a.example/", 3);
    for (const char* counts : {"Log", "log", "LOG\\x"}) {
        EXPECT_EQ(store.RememberRule(counts, BlockStatus::Block), RegStatus::Failed) << counts;
        EXPECT_EQ(store.ForgetRule(counts), RegStatus::Ok) << counts;
    }
    EXPECT_EQ(store.ReadCount("http://a.example/"), "3") << "the counts stay";
    EXPECT_EQ(fake.QueryValue(Root::LocalMachine, kLogKey, "BlockStatus", 16).Status(), RegStatus::Missing);
    EXPECT_EQ(store.ListRulePages(), std::vector<std::string>{});
    // A page whose name merely begins with the word is a page.
    EXPECT_EQ(store.RememberRule("Logbook", BlockStatus::Block), RegStatus::Ok);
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

TEST_F(SiteStoreTest, RemovingAPageWhoseAddressHasABackslashTakesItsWholeKey) {
    // "\\" splits the address into nested keys; the listing shows the first.
    const std::string url = "http://a.example/x\\y?q=1";
    ASSERT_EQ(store.RememberRule(url, BlockStatus::Block), RegStatus::Ok);
    EXPECT_EQ(store.ListRulePages(), std::vector<std::string>{"http://a.example/x"});
    EXPECT_EQ(store.ForgetRule("http://a.example/x"), RegStatus::Ok);
    EXPECT_TRUE(store.ListRulePages().empty());
    EXPECT_EQ(store.ReadRule(url), kNotFound);
    EXPECT_EQ(store.ForgetRule("http://never.example/"), RegStatus::Ok) << "nothing to forget";
}

// Only keys holding rules are pages: another program's key under the
// maker's name is neither listed nor deleted by forgetting its name.
TEST_F(SiteStoreTest, OnlyKeysHoldingRulesAreListedAndForgottenAsPages) {
    const std::string home = "Software\\Fendrel\\";
    fake.SetValue(Root::LocalMachine, home + "OtherApp\\Window", "Left", DwordData(10), false);
    fake.SetValue(Root::LocalMachine, home + "Mixed", "BlockStatus", DwordData(2), false);
    fake.SetValue(Root::LocalMachine, home + "Mixed", "Other", StringData("x"), false);
    fake.SetValue(Root::LocalMachine, home + "Settings", "Colour", StringData("red"), false);
    store.RememberRule("nest\\page", BlockStatus::Allow);
    store.RememberRule("page", BlockStatus::Block);
    EXPECT_EQ(store.ListRulePages(), (std::vector<std::string>{"Mixed", "nest", "page"}));
    const struct {
        const char* name;
        bool keyStays;
        const char* keptValue;  // what must survive the forgetting, at `keptPath`
        std::string keptPath;
    } cases[] = {
        {"OtherApp", true, "Left", home + "OtherApp\\Window"},
        {"OtherApp\\Window", true, "Left", home + "OtherApp\\Window"},
        {"Settings", true, "Colour", home + "Settings"},
        {"Mixed", true, "Other", home + "Mixed"},
        {"nest", false, nullptr, ""},
        {"page", false, nullptr, ""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(store.ForgetRule(c.name), RegStatus::Ok) << c.name;
        EXPECT_EQ(fake.KeyExists(Root::LocalMachine, home + c.name), c.keyStays) << c.name;
        if (c.keptValue) {
            EXPECT_TRUE(fake.QueryValue(Root::LocalMachine, c.keptPath, c.keptValue, 64)) << c.name;
        }
    }
    EXPECT_EQ(store.ReadRule("Mixed"), kNotFound) << "its rule goes, its other data stays";
    EXPECT_TRUE(store.ListRulePages().empty());
}

TEST_F(SiteStoreTest, CountsAreStoredAsPlainDigits) {
    reg.WriteRegistryString(Root::LocalMachine, kLogKey, "p", "99999");
    ASSERT_EQ(store.CountBlocked("p"), RegStatus::Ok);
    EXPECT_EQ(store.ReadCount("p"), "100000");
    reg.WriteRegistryString(Root::LocalMachine, kLogKey, "p", "123456788");
    store.CountBlocked("p");
    EXPECT_EQ(store.ReadCount("p"), "123456789");
}

TEST_F(SiteStoreTest, WritesTheRegistryRefusesAreReported) {
    store.RememberRule("kept", BlockStatus::Allow);
    fake.SetReadOnly(Root::LocalMachine);
    EXPECT_EQ(store.RememberRule("page", BlockStatus::Block), RegStatus::Refused);
    EXPECT_EQ(store.ForgetRule("kept"), RegStatus::Refused);
    EXPECT_EQ(store.CountBlocked("page"), RegStatus::Refused);
    EXPECT_EQ(store.WipeLog(), RegStatus::Refused);
    EXPECT_EQ(store.ReadRule("kept"), "001");
}

TEST_F(SiteStoreTest, ProgramRulesAreValuesNamedByTheWholePath) {
    const std::string app = "c:\\program files\\viewer\\viewer.exe";
    EXPECT_EQ(store.ReadProgramRule(app), std::nullopt);
    ASSERT_EQ(store.RememberProgramRule(app, BlockStatus::Allow), RegStatus::Ok);
    ASSERT_EQ(store.RememberProgramRule("d:\\tool.exe", BlockStatus::Block), RegStatus::Ok);
    EXPECT_EQ(store.ReadProgramRule(app), BlockStatus::Allow);
    EXPECT_EQ(store.ReadProgramRule("d:\\tool.exe"), BlockStatus::Block);
    EXPECT_EQ(store.ReadProgramRule("c:\\program files\\viewer"), std::nullopt);
    EXPECT_EQ(fake.QueryValue(Root::CurrentUser, kProgramsKey, app, 4), DwordData(1)) << "one value, no keys";
    EXPECT_FALSE(fake.KeyExists(Root::CurrentUser, std::string(kProgramsKey) + "\\c:"));

    ASSERT_EQ(store.ForgetProgramRule(app), RegStatus::Ok);
    EXPECT_EQ(store.ReadProgramRule(app), std::nullopt);
    EXPECT_EQ(store.ForgetProgramRule(app), RegStatus::Ok) << "forgotten already";
    EXPECT_EQ(store.ReadProgramRule("d:\\tool.exe"), BlockStatus::Block) << "every other rule stays";

    // The key's own unnamed value is no program's.
    EXPECT_EQ(store.RememberProgramRule("", BlockStatus::Allow), RegStatus::Failed);
    EXPECT_EQ(store.ForgetProgramRule(""), RegStatus::Ok);
    EXPECT_EQ(store.ReadProgramRule(""), std::nullopt);
    EXPECT_EQ(fake.QueryValue(Root::CurrentUser, kProgramsKey, "", 4).Status(), RegStatus::Missing);
}

// What another program or an older hand left in the key reads as no rule,
// and the list shows it as it stands.
TEST_F(SiteStoreTest, ProgramRulesOtherThanAllowOrBlockAreNoneAndListAsStored) {
    struct Case {
        const char* name;
        RegData data;
        std::optional<BlockStatus> rule;
        const char* listed;
    };
    const Case cases[] = {
        {"a.exe", DwordData(1), BlockStatus::Allow, "001"},
        {"b.exe", DwordData(2), BlockStatus::Block, "002"},
        {"c.exe", DwordData(0), std::nullopt, "0"},
        {"d.exe", DwordData(3), std::nullopt, "3"},
        {"e.exe", DwordData(4294967295u), std::nullopt, "4294967295"},
        {"f.exe", StringData("1"), std::nullopt, "1"},
        {"g.exe", RegData{RegType::Binary, {1, 0, 0, 0, 0}}, std::nullopt, "0100000000"},
    };
    for (const auto& c : cases) {
        ASSERT_EQ(fake.SetValue(Root::CurrentUser, kProgramsKey, c.name, c.data, false), RegStatus::Ok);
    }
    std::vector<RulePage> listed;
    store.PassProgramRules({nullptr, [&](std::vector<RulePage>& batch) {
                                listed.insert(listed.end(), batch.begin(), batch.end());
                                return true;
                            }});
    ASSERT_EQ(listed.size(), std::size(cases));
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        EXPECT_EQ(store.ReadProgramRule(cases[i].name), cases[i].rule) << cases[i].name;
        EXPECT_EQ(listed[i].url, cases[i].name);
        EXPECT_EQ(listed[i].rule, cases[i].listed) << cases[i].name;
    }
}

TEST(ProgramRuleNameTest, LowerCasesTheLettersTheRegistryFolds) {
    const std::pair<const char*, const char*> cases[] = {
        {"C:\\Program Files\\App.EXE", "c:\\program files\\app.exe"},
        {"D:\\ÜÄÖØ×ß.exe", "d:\\üäöø×ß.exe"},  // × is no letter, ß has no capital here
        {"ŁódźŹĄŸ", "łódźźąÿ"},
        {"İıŉ", "İıŉ"},  // no pair to fold to
        {"Жé日", "Жé日"},  // beyond the Latin letters: as given
        {"", ""},
    };
    for (const auto& [given, expected] : cases) EXPECT_EQ(ProgramRuleName(given), expected) << given;
}

// The data home across starts with and without the right to write the
// machine's key: one home, the user's, whatever the elevation.
TEST(DataHomeTest, ElevatedAndOrdinaryStartsShareOneHome) {
    FakeRegistry fake;
    FakeClock clock;
    RegistryAccess reg{fake, clock};
    auto start = [&](bool elevated) {
        fake.SetReadOnly(Root::LocalMachine, !elevated);
        EXPECT_NE(CopyMachineDataOnce(fake), HomeMove::Failed);
        return std::make_unique<SiteStore>(reg);
    };
    start(true)->RememberRule("A", BlockStatus::Block);
    {
        auto ordinary = start(false);
        EXPECT_EQ(ordinary->ReadRule("A"), "002");
        ordinary->RememberRule("B", BlockStatus::Allow);
    }
    auto again = start(true);
    EXPECT_EQ(again->ListRulePages(), (std::vector<std::string>{"A", "B"}));
    EXPECT_FALSE(fake.KeyExists(Root::LocalMachine, "Software\\Fendrel")) << "never written";
}

TEST(DataHomeTest, TheMachinesDataIsCopiedOnceIntoAnEmptyUserHome) {
    FakeRegistry fake;
    FakeClock clock;
    RegistryAccess reg{fake, clock};
    // What an earlier version left in the machine's key when run elevated.
    SiteStore machine{reg, Root::LocalMachine};
    machine.RememberRule("http://old.example/", BlockStatus::Block);
    machine.RememberRule("http://a.example/x\\y", BlockStatus::Allow);
    machine.CountBlocked("http://old.example/", 7);
    machine.StampDateIfMissing();
    fake.SetReadOnly(Root::LocalMachine);

    EXPECT_EQ(CopyMachineDataOnce(fake), HomeMove::Copied);
    SiteStore home{reg};
    EXPECT_EQ(home.ReadRule("http://old.example/"), "002");
    EXPECT_EQ(home.ReadRule("http://a.example/x\\y"), "001");
    EXPECT_EQ(home.ReadCount("http://old.example/"), "7");
    EXPECT_EQ(home.ReadDate(), machine.ReadDate());

    // Forgotten by the user: it stays forgotten at the next start.
    home.ForgetRule("http://old.example/");
    home.ForgetRule("http://a.example/x");
    home.WipeLog();
    EXPECT_EQ(CopyMachineDataOnce(fake), HomeMove::DoneBefore);
    EXPECT_EQ(home.ReadRule("http://old.example/"), kNotFound);
    EXPECT_EQ(machine.ReadRule("http://old.example/"), "002") << "the machine's key is left as it is";
}

TEST(DataHomeTest, AUserHomeInUseIsNeverCopiedOver) {
    FakeRegistry fake;
    FakeClock clock;
    RegistryAccess reg{fake, clock};
    SiteStore{reg, Root::LocalMachine}.RememberRule("machine", BlockStatus::Block);
    SiteStore{reg}.RememberRule("user", BlockStatus::Allow);
    EXPECT_EQ(CopyMachineDataOnce(fake), HomeMove::DoneBefore);
    EXPECT_EQ(SiteStore{reg}.ListRulePages(), std::vector<std::string>{"user"});
}

}  // namespace
}  // namespace zemla::test

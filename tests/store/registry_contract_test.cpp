// The registry behaviours the program relies on. Runs natively against the
// in-memory registry and under Wine against the real one.
#include <gtest/gtest.h>

#include <algorithm>

#include "registry_contract.h"
#include "store/registry.h"

namespace zemla::test {
namespace {

class RegistryContract : public ::testing::Test {
protected:
    void SetUp() override {
        r_ = MakeContractRegistry();
        CleanContractRegistry(r_);
    }
    void TearDown() override { CleanContractRegistry(r_); }

    IRegistry& reg() { return *r_.registry; }
    std::string Path(const std::string& sub) { return r_.base + "\\" + sub; }
    bool Set(const std::string& sub, const std::string& name, const RegData& d) {
        return reg().SetValue(r_.root, Path(sub), name, d, true) == RegStatus::Ok;
    }
    RegRead Get(const std::string& sub, const std::string& name) {
        return reg().QueryValue(r_.root, Path(sub), name, kRegistryBufferBytes);
    }
    std::vector<std::string> Keys(const std::string& sub) {
        std::vector<std::string> names;
        for (std::uint32_t i = 0; auto n = reg().EnumKey(r_.root, Path(sub), i); ++i) {
            names.push_back(*n);
        }
        return names;
    }
    std::vector<std::string> Values(const std::string& sub) {
        std::vector<std::string> names;
        for (std::uint32_t i = 0;
             auto v = reg().EnumValue(r_.root, Path(sub), i, kRegistryBufferBytes); ++i) {
            names.push_back(v->name);
        }
        return names;
    }

    ContractRegistry r_;
};

TEST_F(RegistryContract, StoresEachTypeAsGivenAndCreatesMissingKeys) {
    const RegData values[] = {StringData("abc"), StringData(""), StringData("Zürich"),
                              DwordData(4294967295u), RegData{RegType::Binary, {0x0A, 0xFF, 0x00}},
                              RegData{RegType::Binary, {}}};
    for (const auto& d : values) {
        ASSERT_TRUE(Set("a\\b\\c", "v", d));
        EXPECT_EQ(Get("a\\b\\c", "v"), d);
    }
}

TEST_F(RegistryContract, MissingKeysAndValuesReadAsNothing) {
    EXPECT_EQ(Get("nokey", "v").Status(), RegStatus::Missing);
    ASSERT_TRUE(Set("k", "v", StringData("x")));
    EXPECT_EQ(Get("k", "other").Status(), RegStatus::Missing);
    EXPECT_FALSE(reg().EnumKey(r_.root, Path("nokey"), 0));
    EXPECT_FALSE(reg().EnumValue(r_.root, Path("nokey"), 0, kRegistryBufferBytes));
    EXPECT_FALSE(reg().EnumKey(r_.root, Path("k"), 0));
    EXPECT_FALSE(reg().EnumValue(r_.root, Path("k"), 1, kRegistryBufferBytes));
}

TEST_F(RegistryContract, TrailingSeparatorNamesTheSameKey) {
    ASSERT_TRUE(Set("site\\", "v", DwordData(2)));
    EXPECT_EQ(Get("site", "v"), DwordData(2));
    ASSERT_TRUE(Set("site", "w", DwordData(1)));
    EXPECT_EQ(Get("site\\", "w"), DwordData(1));
    EXPECT_EQ(Keys(""), std::vector<std::string>{"site"});
    EXPECT_EQ(Values("site\\").size(), 2u);
}

TEST_F(RegistryContract, NamesCompareWithoutCaseAndKeepTheirFirstSpelling) {
    ASSERT_TRUE(Set("Page", "BlockStatus", DwordData(1)));
    ASSERT_TRUE(Set("PAGE", "blockstatus", DwordData(2)));
    EXPECT_EQ(Get("page", "BLOCKSTATUS"), DwordData(2));
    EXPECT_EQ(Keys(""), std::vector<std::string>{"Page"});
    EXPECT_EQ(Values("page"), std::vector<std::string>{"BlockStatus"});
}

TEST_F(RegistryContract, BackslashInsideANameMakesNestedKeys) {
    ASSERT_TRUE(Set("http://a.example/x\\y?q=1\\", "v", DwordData(2)));
    EXPECT_EQ(Keys(""), std::vector<std::string>{"http://a.example/x"});
    EXPECT_EQ(Keys("http://a.example/x"), std::vector<std::string>{"y?q=1"});
    // A key with a subkey is not deleted.
    EXPECT_NE(reg().DeleteKey(r_.root, Path("http://a.example/x")), RegStatus::Ok);
    EXPECT_EQ(Get("http://a.example/x\\y?q=1", "v"), DwordData(2));
    // The whole tree goes at once.
    EXPECT_EQ(reg().DeleteTree(r_.root, Path("http://a.example/x")), RegStatus::Ok);
    EXPECT_EQ(Keys(""), std::vector<std::string>{});
    EXPECT_EQ(reg().DeleteTree(r_.root, Path("http://a.example/x")), RegStatus::Missing);
}

TEST_F(RegistryContract, KeyNamesOver255CharactersFailWithoutCreatingAnything) {
    const std::string ok(255, 'k');
    const std::string tooLong(256, 'k');
    EXPECT_TRUE(Set(ok, "v", DwordData(1)));
    EXPECT_FALSE(Set(tooLong, "v", DwordData(1)));
    EXPECT_FALSE(Set("parent\\" + tooLong, "v", DwordData(1)));
    EXPECT_FALSE(Get(tooLong, "v"));
    EXPECT_EQ(Keys(""), std::vector<std::string>{ok});
    // Value names are not bound by the key-name limit: counts are named by URL.
    const std::string longValue(1000, 'u');
    EXPECT_TRUE(Set("log", longValue, StringData("1")));
    EXPECT_EQ(Values("log"), std::vector<std::string>{longValue});
}

TEST_F(RegistryContract, SubkeysEnumerateSortedWithoutRegardToCase) {
    // Windows compares upper-cased names and Wine lower-cased ones, so names
    // with "_" and the like sort differently; letters and digits agree.
    for (const char* k : {"b", "A2", "ab", "C", "a1"}) {
        ASSERT_TRUE(Set(std::string("keys\\") + k, "v", DwordData(1)));
    }
    EXPECT_EQ(Keys("keys"), (std::vector<std::string>{"a1", "A2", "ab", "b", "C"}));
}

TEST_F(RegistryContract, ValuesEnumerateEachOnce) {
    // Windows keeps values in the order written, Wine sorts them: callers
    // rely on neither.
    for (const char* v : {"z", "a", "m"}) ASSERT_TRUE(Set("vals", v, StringData(v)));
    auto names = Values("vals");
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"a", "m", "z"}));
}

TEST_F(RegistryContract, DataOverCapacityReadsAsNothing) {
    ASSERT_TRUE(Set("big", "fits", RegData{RegType::Binary, std::vector<std::uint8_t>(2048, 7)}));
    ASSERT_TRUE(Set("big", "over", RegData{RegType::Binary, std::vector<std::uint8_t>(2049, 7)}));
    EXPECT_TRUE(Get("big", "fits"));
    EXPECT_EQ(Get("big", "over").Status(), RegStatus::TooBig);
    EXPECT_TRUE(reg().EnumValue(r_.root, Path("big"), 0, kRegistryBufferBytes));
    EXPECT_FALSE(reg().EnumValue(r_.root, Path("big"), 1, kRegistryBufferBytes));
}

TEST_F(RegistryContract, DeletesKeysAndValuesAndIgnoresMissingOnes) {
    ASSERT_TRUE(Set("gone", "a", DwordData(1)));
    ASSERT_TRUE(Set("kept", "a", DwordData(1)));
    ASSERT_TRUE(Set("kept", "b", DwordData(2)));
    EXPECT_EQ(reg().DeleteKey(r_.root, Path("gone")), RegStatus::Ok);
    EXPECT_FALSE(Get("gone", "a"));
    EXPECT_EQ(reg().DeleteKey(r_.root, Path("never")), RegStatus::Missing);
    EXPECT_EQ(reg().DeleteValue(r_.root, Path("kept"), "A"), RegStatus::Ok);
    EXPECT_EQ(reg().DeleteValue(r_.root, Path("kept"), "a"), RegStatus::Missing);
    EXPECT_EQ(reg().DeleteValue(r_.root, Path("never"), "a"), RegStatus::Missing);
    EXPECT_EQ(Values("kept"), std::vector<std::string>{"b"});
    EXPECT_EQ(Keys(""), std::vector<std::string>{"kept"});
}

TEST_F(RegistryContract, AWritableRootIsWritableAlsoWhereNoKeyExistsYet) {
    EXPECT_TRUE(reg().CanWrite(r_.root, Path("not\\there\\yet\\")));
    EXPECT_FALSE(Get("not", "x"));
    EXPECT_EQ(Keys(""), std::vector<std::string>{});
}

TEST_F(RegistryContract, AnOpenKeyReadsAndWritesBelowItselfAndSurvivesItsDeletion) {
    auto key = reg().OpenKey(r_.root, Path("home\\"));
    ASSERT_TRUE(key);
    EXPECT_EQ(Keys(""), std::vector<std::string>{"home"}) << "opening creates";
    ASSERT_EQ(key->SetValue("", "Date", StringData("d"), true), RegStatus::Ok);
    ASSERT_EQ(key->SetValue("http://a.example/x?y=1\\", "BlockStatus", DwordData(2), true), RegStatus::Ok);
    ASSERT_EQ(key->SetValue("Log", "http://a.example/x?y=1", StringData("3"), false), RegStatus::Ok);
    EXPECT_EQ(Get("home", "Date"), StringData("d"));
    EXPECT_EQ(Get("home\\http://a.example/x?y=1", "BlockStatus"), DwordData(2));
    EXPECT_EQ(key->QueryValue("Log", "http://a.example/x?y=1", kRegistryBufferBytes), StringData("3"));
    EXPECT_FALSE(key->QueryValue("missing", "v", kRegistryBufferBytes));
    EXPECT_NE(key->SetValue(std::string(256, 'k'), "v", DwordData(1), false), RegStatus::Ok);

    // Deleted under the open key: reads find nothing, the next write makes it anew.
    ASSERT_EQ(reg().DeleteTree(r_.root, Path("home")), RegStatus::Ok);
    EXPECT_FALSE(key->QueryValue("", "Date", kRegistryBufferBytes));
    ASSERT_EQ(key->SetValue("Log", "p", StringData("1"), true), RegStatus::Ok);
    EXPECT_EQ(Get("home\\Log", "p"), StringData("1"));
}

TEST_F(RegistryContract, AKeyOpenedToReadPassesOverItsSubkeysAndValuesOnce) {
    EXPECT_FALSE(reg().OpenToRead(r_.root, Path("list")));
    EXPECT_EQ(Keys(""), std::vector<std::string>{}) << "opening to read creates nothing";
    for (const char* k : {"b", "A2", "a1"}) ASSERT_TRUE(Set(std::string("list\\") + k, "v", DwordData(1)));
    ASSERT_TRUE(Set("list", "small", StringData("1")));
    ASSERT_TRUE(Set("list", "over", RegData{RegType::Binary, std::vector<std::uint8_t>(2049, 7)}));
    ASSERT_TRUE(Set("list", "last", StringData("2")));

    auto key = reg().OpenToRead(r_.root, Path("list\\"));
    ASSERT_TRUE(key);
    EXPECT_EQ(key->Sizes().subkeys, 3u);
    EXPECT_EQ(key->Sizes().values, 3u);
    std::vector<std::string> keys;
    for (std::uint32_t i = 0; auto name = key->EnumKey(i); ++i) keys.push_back(*name);
    EXPECT_EQ(keys, (std::vector<std::string>{"a1", "A2", "b"})) << "the order of the one-by-one enumeration";
    std::vector<std::string> values;
    for (std::uint32_t i = 0; auto value = key->EnumValue(i, kRegistryBufferBytes); ++i) {
        values.push_back(value->name);
        if (value->name == "over") {
            EXPECT_EQ(value->read.Status(), RegStatus::TooBig);
        } else {
            EXPECT_EQ(value->read, StringData(value->name == "small" ? "1" : "2"));
        }
    }
    std::sort(values.begin(), values.end());
    EXPECT_EQ(values, (std::vector<std::string>{"last", "over", "small"})) << "a value too big ends nothing";
    EXPECT_EQ(key->QueryValue("a1", "v", kRegistryBufferBytes), DwordData(1));
}

}  // namespace
}  // namespace zemla::test

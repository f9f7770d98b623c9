// The registry behaviours the program relies on. Runs natively against the
// in-memory registry and under Wine against the real one, with every shape
// of argument the program passes:
//
// - QueryValue (settings, the Run entry, shell folders, the copy mark; an
//   open key's rules by "url\\", counts under "Log", the date under ""):
//   capacity 2048 with data that fits, fits exactly, and is one byte over;
//   capacity 0; a missing key apart from a missing value apart from a path
//   the registry refuses (a key name over 255 characters); data of another
//   type than the reader expects; a key deleted under the open key.
// - SetValue: REG_SZ (empty included), REG_DWORD, REG_BINARY; with and
//   without a flush; missing keys made on the way; a trailing separator; a
//   backslash inside an address making nested keys; key names of 255
//   characters (ASCII, two-byte UTF-8, surrogate pairs) and over; value
//   names that are addresses, up to 16383 characters and over; value names
//   that are program paths (backslashes, spaces, non-ASCII letters) written
//   through an open key at its own level.
// - EnumKey, by path (rules, the machine copy) and on an open key (the rule
//   and site lists): names of 255 characters, the registry's order, past the
//   last, a missing key, a key removed during the pass.
// - EnumValue by path (the machine copy at 64 KiB, the "any data" check):
//   data over the capacity reads as nothing. On an open key: capacity 0
//   (the record's names alone, a key's sizes counted by hand), 2048 (the
//   counts) and 16 KiB (the records): data over the capacity comes as
//   TooBig with its name and ends nothing; an empty value fits capacity 0;
//   a value removed during the pass; a key removed during the pass.
// - On an open key, QueryValue of a subkey read before and since changed,
//   deleted or made anew, among a hundred; SetValue, QueryValue and
//   DeleteValue at the key's own level (the record), also once the key was
//   deleted under it or made anew by another writer. SetValueInNewKey (an
//   import's new pages): a key made now, one already there (with a rule,
//   with another program's value, spelt in other capitals), a name with a
//   separator or over 255 characters, and after the open key was deleted.
// - Sizes on a key opened to read; DeleteKey, DeleteTree, DeleteValue on
//   present and missing keys and values; CanWrite where no key exists yet;
//   OpenKey and OpenToRead, on present and missing keys.
//
// A refused read or write cannot be made to happen under Wine, where the
// user may write anywhere; the store's own tests cover it with the fake.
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

// A value goes into a key only when the same step made the key: one that
// was there, whatever it holds and however it is spelt, is left as it was.
TEST_F(RegistryContract, AKeyMadeWithItsValueSaysWhetherItWasNew) {
    auto key = reg().OpenKey(r_.root, Path("home"));
    ASSERT_TRUE(key);
    ASSERT_TRUE(Set("home\\OtherApp", "Window", DwordData(7)));
    struct Case {
        std::string subkey;
        RegStatus status;
        bool made;
    };
    const Case cases[] = {
        {"http://new.example/", RegStatus::Ok, true},
        {"http://new.example/", RegStatus::Ok, false},   // there now, with its rule
        {"HTTP://NEW.example/", RegStatus::Ok, false},   // the same key in other capitals
        {"otherapp", RegStatus::Ok, false},              // another program's key
        {"a\\b", RegStatus::Failed, false},              // more than one key
        {"", RegStatus::Failed, false},                  // the open key itself
        {std::string(256, 'k'), RegStatus::Failed, false},
    };
    for (std::uint32_t i = 0; const Case& c : cases) {
        bool made = !c.made;
        EXPECT_EQ(key->SetValueInNewKey(c.subkey, "BlockStatus", DwordData(++i), true, made), c.status) << c.subkey;
        EXPECT_EQ(made, c.made) << c.subkey;
    }
    EXPECT_EQ(Get("home\\http://new.example/", "BlockStatus"), DwordData(1)) << "written once, by the first";
    EXPECT_EQ(Get("home\\OtherApp", "BlockStatus").Status(), RegStatus::Missing);
    EXPECT_EQ(Get("home\\OtherApp", "Window"), DwordData(7));
    EXPECT_EQ(Keys("home"), (std::vector<std::string>{"http://new.example/", "OtherApp"}));

    // Deleted under the open key: made anew, the page's key with it.
    ASSERT_EQ(reg().DeleteTree(r_.root, Path("home")), RegStatus::Ok);
    bool made = false;
    EXPECT_EQ(key->SetValueInNewKey("http://new.example/", "BlockStatus", DwordData(2), true, made), RegStatus::Ok);
    EXPECT_TRUE(made);
    EXPECT_EQ(Get("home\\http://new.example/", "BlockStatus"), DwordData(2));
}

// A page asked about again through the open key reads what is there now:
// changed in place, deleted, made anew (alone or with the whole key around
// it), and among more pages than a decision would ever keep at hand.
TEST_F(RegistryContract, AnOpenKeyReadsASubkeyAsItIsNowWhateverOthersDidToIt) {
    const std::string page = "http://p.example/\\";
    auto key = reg().OpenKey(r_.root, Path("home"));
    ASSERT_TRUE(key);
    const auto read = [&] { return key->QueryValue(page, "BlockStatus", kRegistryBufferBytes); };
    ASSERT_TRUE(Set("home\\http://p.example/", "BlockStatus", DwordData(2)));
    EXPECT_EQ(read(), DwordData(2));
    ASSERT_TRUE(Set("home\\http://p.example/", "BlockStatus", DwordData(1)));
    EXPECT_EQ(read(), DwordData(1)) << "changed in place";
    ASSERT_EQ(reg().DeleteTree(r_.root, Path("home\\http://p.example/")), RegStatus::Ok);
    EXPECT_EQ(read().Status(), RegStatus::Missing) << "deleted";
    ASSERT_TRUE(Set("home\\http://p.example/", "BlockStatus", DwordData(2)));
    EXPECT_EQ(read(), DwordData(2)) << "made anew";
    ASSERT_EQ(reg().DeleteTree(r_.root, Path("home")), RegStatus::Ok);
    ASSERT_TRUE(Set("home\\http://p.example/", "BlockStatus", DwordData(1)));
    EXPECT_EQ(read(), DwordData(1)) << "the whole key made anew";

    for (int i = 0; i < 100; ++i) ASSERT_TRUE(Set("home\\p" + std::to_string(i), "B", DwordData(i)));
    for (int round = 0; round < 2; ++round) {
        for (int i = 0; i < 100; ++i) {
            EXPECT_EQ(key->QueryValue("p" + std::to_string(i), "B", kRegistryBufferBytes), DwordData(i)) << i;
        }
    }
}

// The record's values at the open key's own level: written and removed
// through the key, and again after the key was deleted under it.
TEST_F(RegistryContract, AnOpenKeyWritesAndRemovesItsOwnValues) {
    auto key = reg().OpenKey(r_.root, Path("records"));
    ASSERT_TRUE(key);
    ASSERT_EQ(key->SetValue("", "000000000001", StringData("a"), false), RegStatus::Ok);
    EXPECT_EQ(Get("records", "000000000001"), StringData("a"));
    EXPECT_EQ(key->QueryValue("", "000000000001", kRegistryBufferBytes), StringData("a"));
    EXPECT_EQ(key->DeleteValue("", "000000000001"), RegStatus::Ok);
    EXPECT_EQ(key->DeleteValue("", "000000000001"), RegStatus::Missing);
    EXPECT_FALSE(Get("records", "000000000001"));
    ASSERT_TRUE(Set("records\\sub", "v", DwordData(1)));
    EXPECT_EQ(key->DeleteValue("sub", "v"), RegStatus::Ok);
    EXPECT_EQ(key->DeleteValue("missing", "v"), RegStatus::Missing);

    ASSERT_EQ(reg().DeleteTree(r_.root, Path("records")), RegStatus::Ok);
    EXPECT_EQ(key->QueryValue("", "000000000002", kRegistryBufferBytes).Status(), RegStatus::Missing);
    ASSERT_EQ(key->SetValue("", "000000000002", StringData("b"), true), RegStatus::Ok) << "made anew";
    EXPECT_EQ(Get("records", "000000000002"), StringData("b"));
    ASSERT_EQ(reg().DeleteTree(r_.root, Path("records")), RegStatus::Ok);
    ASSERT_TRUE(Set("records", "000000000003", StringData("c")));
    EXPECT_EQ(key->DeleteValue("", "000000000003"), RegStatus::Ok) << "in the key made anew by another";
    EXPECT_FALSE(Get("records", "000000000003"));
}

// Program rules are values named by an image path: the backslashes stay in
// the name and make no key, and the name comes back whole from every reader.
TEST_F(RegistryContract, AValueNameHoldsBackslashesWithoutMakingKeys) {
    const std::string paths[] = {"c:\\program files\\app\\app.exe", "\\\\server\\share\\\xC3\xBC.exe",
                                 "d:\\x.exe"};
    auto key = reg().OpenKey(r_.root, Path("programs"));
    ASSERT_TRUE(key);
    for (const auto& path : paths) ASSERT_EQ(key->SetValue("", path, DwordData(1), true), RegStatus::Ok) << path;
    EXPECT_EQ(Keys("programs"), std::vector<std::string>{}) << "no key on the way";
    for (const auto& path : paths) {
        EXPECT_EQ(key->QueryValue("", path, 4), DwordData(1)) << path;
        EXPECT_EQ(Get("programs", path), DwordData(1));
    }
    EXPECT_EQ(key->QueryValue("", "c:\\program files\\app", 4).Status(), RegStatus::Missing);

    auto reader = reg().OpenToRead(r_.root, Path("programs"));
    ASSERT_TRUE(reader);
    std::vector<std::string> names;
    for (std::uint32_t i = 0; auto value = reader->EnumValue(i, kRegistryBufferBytes); ++i) {
        names.push_back(value->name);
    }
    std::sort(names.begin(), names.end());
    std::vector<std::string> expected(std::begin(paths), std::end(paths));
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(names, expected);

    ASSERT_EQ(reg().DeleteValue(r_.root, Path("programs"), paths[0]), RegStatus::Ok);
    EXPECT_EQ(reg().DeleteValue(r_.root, Path("programs"), paths[0]), RegStatus::Missing);
    EXPECT_EQ(Values("programs").size(), 2u);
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

TEST_F(RegistryContract, CapacityZeroAsksForNoDataAndReadsOnlyWhatFits) {
    // RegEnumValueW and RegQueryValueExW answer a null data buffer with the
    // data's size and success: a capacity of 0 must still mean "no room".
    ASSERT_TRUE(Set("zero", "text", StringData("a record of some length")));
    ASSERT_TRUE(Set("zero", "empty", RegData{RegType::Binary, {}}));
    ASSERT_TRUE(Set("zero", "number", DwordData(7)));
    EXPECT_EQ(reg().QueryValue(r_.root, Path("zero"), "text", 0).Status(), RegStatus::TooBig);
    EXPECT_EQ(reg().QueryValue(r_.root, Path("zero"), "empty", 0), (RegData{RegType::Binary, {}}));

    auto key = reg().OpenToRead(r_.root, Path("zero"));
    ASSERT_TRUE(key);
    std::vector<std::string> names;
    for (std::uint32_t i = 0; auto value = key->EnumValue(i, 0); ++i) {
        names.push_back(value->name);
        if (value->name == "empty") {
            EXPECT_EQ(value->read, (RegData{RegType::Binary, {}}));
        } else {
            EXPECT_EQ(value->read.Status(), RegStatus::TooBig) << value->name;
        }
    }
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"empty", "number", "text"}));
    EXPECT_EQ(key->Sizes().values, 3u);

    // By path, data over the capacity reads as nothing; an empty value fits.
    std::vector<std::string> fitting;
    for (std::uint32_t i = 0; i < 3; ++i) {
        if (auto value = reg().EnumValue(r_.root, Path("zero"), i, 0)) {
            fitting.push_back(value->name);
            EXPECT_TRUE(value->data.bytes.empty());
        }
    }
    EXPECT_EQ(fitting, std::vector<std::string>{"empty"});
}

TEST_F(RegistryContract, DataReadsWholeUpToItsCapacityAndNotAByteOver) {
    // Each capacity the program passes, with data that fits exactly and data
    // one byte over.
    for (const std::size_t capacity : {std::size_t{4}, kRegistryBufferBytes, std::size_t{16 * 1024},
                                       std::size_t{64 * 1024}}) {
        const RegData exact{RegType::Binary, std::vector<std::uint8_t>(capacity, 0x5A)};
        const RegData over{RegType::Sz, std::vector<std::uint8_t>(capacity + 2, 0x41)};
        const std::string sub = "cap" + std::to_string(capacity);
        ASSERT_TRUE(Set(sub, "exact", exact));
        ASSERT_TRUE(Set(sub, "over", over));
        EXPECT_EQ(reg().QueryValue(r_.root, Path(sub), "exact", capacity), exact);
        EXPECT_EQ(reg().QueryValue(r_.root, Path(sub), "over", capacity).Status(), RegStatus::TooBig);
        auto key = reg().OpenToRead(r_.root, Path(sub));
        ASSERT_TRUE(key);
        int seen = 0;
        for (std::uint32_t i = 0; auto value = key->EnumValue(i, capacity); ++i, ++seen) {
            if (value->name == "exact") {
                EXPECT_EQ(value->read, exact) << capacity;
            } else {
                EXPECT_EQ(value->read.Status(), RegStatus::TooBig) << capacity;
            }
            EXPECT_EQ(key->QueryValue("", value->name, capacity).Status(), value->read.Status());
        }
        EXPECT_EQ(seen, 2) << capacity;
        int byPath = 0;
        for (std::uint32_t i = 0; i < 2; ++i) {
            if (auto value = reg().EnumValue(r_.root, Path(sub), i, capacity)) {
                ++byPath;
                EXPECT_EQ(value->data, exact);
            }
        }
        EXPECT_EQ(byPath, 1) << capacity;
    }
}

TEST_F(RegistryContract, NamesAtTheirLimitsComeBackWhole) {
    // 255 UTF-16 units, in one-, two- and four-byte UTF-8.
    std::string twoByte, fourByte = "k";
    for (int i = 0; i < 255; ++i) twoByte += "\xC3\xBC";
    for (int i = 0; i < 127; ++i) fourByte += "\xF0\x9F\x98\x80";
    const std::string names[] = {std::string(255, 'k'), twoByte, fourByte};
    for (const auto& name : names) ASSERT_TRUE(Set("limits\\" + name, "v", DwordData(1)));
    EXPECT_FALSE(Set("limits\\" + twoByte + "\xC3\xBC", "v", DwordData(1)));
    EXPECT_FALSE(Set("limits\\" + fourByte + "k", "v", DwordData(1)));

    std::vector<std::string> expected(std::begin(names), std::end(names));
    std::sort(expected.begin(), expected.end());
    std::vector<std::string> byPath = Keys("limits");
    std::sort(byPath.begin(), byPath.end());
    EXPECT_EQ(byPath, expected);
    auto key = reg().OpenToRead(r_.root, Path("limits"));
    ASSERT_TRUE(key);
    std::vector<std::string> opened;
    for (std::uint32_t i = 0; auto name = key->EnumKey(i); ++i) opened.push_back(*name);
    std::sort(opened.begin(), opened.end());
    EXPECT_EQ(opened, expected);
    for (const auto& name : names) EXPECT_EQ(key->QueryValue(name + "\\", "v", 4), DwordData(1));

    // Value names (counts are named by their page's address) up to 16383.
    const std::string longest(16383, 'u');
    ASSERT_TRUE(Set("values", longest, StringData("1")));
    EXPECT_FALSE(Set("values", longest + "u", StringData("1")));
    EXPECT_EQ(Values("values"), std::vector<std::string>{longest});
    EXPECT_EQ(Get("values", longest), StringData("1"));
    EXPECT_FALSE(Set("made\\anyway", longest + "u", StringData("1")));
    EXPECT_EQ(Keys("made"), std::vector<std::string>{"anyway"}) << "the key comes before the name is refused";
    EXPECT_EQ(Values("made\\anyway"), std::vector<std::string>{});
}

TEST_F(RegistryContract, MissingIsToldApartFromARefusedPath) {
    const std::string tooLong(256, 'k');
    EXPECT_EQ(Get("absent", "v").Status(), RegStatus::Missing);
    ASSERT_TRUE(Set("present", "v", DwordData(1)));
    EXPECT_EQ(Get("present", "absent").Status(), RegStatus::Missing);
    EXPECT_EQ(Get(tooLong, "v").Status(), RegStatus::Failed);
    EXPECT_EQ(reg().DeleteValue(r_.root, Path(tooLong), "v"), RegStatus::Failed);
    EXPECT_EQ(reg().DeleteKey(r_.root, Path(tooLong)), RegStatus::Failed);
    EXPECT_EQ(reg().DeleteTree(r_.root, Path(tooLong)), RegStatus::Failed);
    EXPECT_EQ(reg().DeleteTree(r_.root, Path("absent")), RegStatus::Missing);
    EXPECT_FALSE(reg().OpenToRead(r_.root, Path(tooLong)));
    EXPECT_FALSE(reg().OpenKey(r_.root, Path(tooLong)));

    // Data of another type than asked for comes as it is stored.
    ASSERT_TRUE(Set("typed", "BlockStatus", StringData("2")));
    ASSERT_TRUE(Set("typed", "Date", DwordData(3)));
    EXPECT_EQ(Get("typed", "BlockStatus"), StringData("2"));
    EXPECT_EQ(Get("typed", "Date"), DwordData(3));
}

TEST_F(RegistryContract, AValueRemovedDuringAPassIsNeitherRepeatedNorFatal) {
    const std::vector<std::string> written = {"000000000001", "000000000002", "000000000003", "000000000004",
                                              "000000000005"};
    for (const auto& name : written) ASSERT_TRUE(Set("pass", name, StringData(name)));
    auto key = reg().OpenToRead(r_.root, Path("pass"));
    ASSERT_TRUE(key);
    std::vector<std::string> seen;
    for (std::uint32_t i = 0; auto value = key->EnumValue(i, 0); ++i) {
        seen.push_back(value->name);
        // The value just met goes (as another copy trimming the record would).
        if (seen.size() == 2) {
            ASSERT_EQ(reg().DeleteValue(r_.root, Path("pass"), value->name), RegStatus::Ok);
        }
        ASSERT_LE(seen.size(), written.size());
    }
    std::vector<std::string> sorted = seen;
    std::sort(sorted.begin(), sorted.end());
    EXPECT_EQ(std::adjacent_find(sorted.begin(), sorted.end()), sorted.end()) << "none twice";
    for (const auto& name : seen) EXPECT_NE(std::find(written.begin(), written.end(), name), written.end());
    EXPECT_EQ(seen.size(), written.size() - 1) << "the one after the removed value slides onto its index";
    EXPECT_EQ(key->Sizes().values, written.size() - 1);
}

TEST_F(RegistryContract, AKeyRemovedDuringAPassEndsIt) {
    for (const char* sub : {"a", "b", "c"}) ASSERT_TRUE(Set(std::string("tree\\") + sub, "v", DwordData(1)));
    for (const char* value : {"x", "y", "z"}) ASSERT_TRUE(Set("tree", value, StringData(value)));
    auto key = reg().OpenToRead(r_.root, Path("tree"));
    ASSERT_TRUE(key);
    ASSERT_TRUE(key->EnumKey(0));
    ASSERT_TRUE(key->EnumValue(0, kRegistryBufferBytes));
    ASSERT_EQ(reg().DeleteTree(r_.root, Path("tree")), RegStatus::Ok);
    EXPECT_FALSE(key->EnumKey(1));
    EXPECT_FALSE(key->EnumValue(1, kRegistryBufferBytes));
    EXPECT_FALSE(key->EnumValue(1, 0));
    EXPECT_EQ(key->Sizes().subkeys, 0u);
    EXPECT_EQ(key->Sizes().values, 0u);
    EXPECT_FALSE(reg().EnumKey(r_.root, Path("tree"), 0));
    EXPECT_FALSE(reg().EnumValue(r_.root, Path("tree"), 0, kRegistryBufferBytes));
}

}  // namespace
}  // namespace zemla::test

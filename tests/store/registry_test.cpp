/*
 * Pins RegistryAccess down by the text it produces: each test writes through the in-memory
 * FakeRegistry or through RegistryAccess itself, then reads, enumerates or deletes and compares
 * strings. A missing key, value or index comes back as kNotFound in every case tested. A separate
 * test covers how CountValue takes a number from the front of a text.
 */
#include <gtest/gtest.h>

#include "fake_registry.h"
#include "fakes.h"
#include "store/registry.h"
#include "store/site_store.h"

namespace zemla::test {
namespace {

constexpr Root kHklm = Root::LocalMachine;

// Members are built in declaration order, so fake and clock exist before reg is built from them;
// reg must stay below both.
class RegistryAccessTest : public ::testing::Test {
protected:
    FakeRegistry fake;
    FakeClock clock;
    RegistryAccess reg{fake, clock};
};

TEST_F(RegistryAccessTest, ReaderRendersEachTypeAsText) {
    struct Case {
        const char* name;
        RegData data;
        std::string expected;
    };
    // A DWORD is zero-padded to three digits and then cut to its first three, so 1234 reads "123"
    // and 4294967295 reads "429". String bytes are UTF-16 units: {'a',0,'b',0} is two units with
    // no terminating NUL, and the reader drops the last unit, leaving "a". Binary shows as two
    // upper-case hex digits per byte.
    const Case cases[] = {
        {"dword 1", DwordData(1), "001"},
        {"dword 2", DwordData(2), "002"},
        {"dword 0", DwordData(0), "000"},
        {"dword cut to three", DwordData(1234), "123"},
        {"dword unsigned", DwordData(4294967295u), "429"},
        {"string", StringData("abc"), "abc"},
        {"empty string", StringData(""), ""},
        {"non-ASCII string", StringData("Zürich"), "Zürich"},
        {"string without NUL loses its last character", RegData{RegType::Sz, {'a', 0, 'b', 0}}, "a"},
        {"no data", RegData{RegType::Sz, {}}, ""},
        {"binary as hex", RegData{RegType::Binary, {0x0A, 0xFF, 0x00}}, "0AFF00"},
        {"expand string not expanded", RegData{RegType::ExpandSz, StringData("%TEMP%").bytes},
         "%TEMP%"},
    };
    for (const auto& c : cases) {
        // The value is set under Software\T but read through Software\T\, so a trailing backslash
        // must name the same key.
        fake.SetValue(kHklm, "Software\\T", "v", c.data, false);
        EXPECT_EQ(reg.GetRegistryValue(kHklm, "Software\\T\\", "v"), c.expected) << c.name;
    }
}

TEST_F(RegistryAccessTest, ReaderSaysNotFoundForMissingOrOversizedData) {
    EXPECT_EQ(reg.GetRegistryValue(kHklm, "Software\\None", "v"), kNotFound);
    // The key now exists but holds only another name, so the next read checks a missing value
    // rather than a missing key.
    reg.WriteRegistryString(kHklm, "Software\\T", "other", "x");
    EXPECT_EQ(reg.GetRegistryValue(kHklm, "Software\\T", "v"), kNotFound);
    // 1024 UTF-16 units plus the NUL are 2050 bytes: one unit too many.
    reg.WriteRegistryString(kHklm, "Software\\T", "big", std::string(1024, 'x'));
    EXPECT_EQ(reg.GetRegistryValue(kHklm, "Software\\T", "big"), kNotFound);
    // 1023 units plus the NUL are 2048 bytes, the largest string that still reads back whole.
    reg.WriteRegistryString(kHklm, "Software\\T", "fits", std::string(1023, 'x'));
    EXPECT_EQ(reg.GetRegistryValue(kHklm, "Software\\T", "fits"), std::string(1023, 'x'));
}

TEST_F(RegistryAccessTest, SetterConvertsItsValueByType) {
    // The queries below use Software\A\B, so the trailing backslash is dropped on write. An Sz
    // value turns the double 3.0 into "3" and a CivilDate into day/month/year with two-digit day
    // and month.
    reg.SetRegistryValue(kHklm, "Software\\A\\B\\", "n", RegType::Sz, 3.0);
    reg.SetRegistryValue(kHklm, "Software\\A\\B\\", "i", RegType::Sz, std::int64_t{42});
    reg.SetRegistryValue(kHklm, "Software\\A\\B\\", "d", RegType::Sz, CivilDate{2026, 3, 4});
    reg.SetRegistryValue(kHklm, "Software\\A\\B\\", "t", RegType::Sz, std::string("text"));
    reg.SetRegistryValue(kHklm, "Software\\A\\B\\", "w", RegType::Dword, std::int64_t{2});
    EXPECT_EQ(fake.QueryValue(kHklm, "Software\\A\\B", "n", 64), StringData("3"));
    EXPECT_EQ(fake.QueryValue(kHklm, "Software\\A\\B", "i", 64), StringData("42"));
    EXPECT_EQ(fake.QueryValue(kHklm, "Software\\A\\B", "d", 64), StringData("04/03/2026"));
    EXPECT_EQ(fake.QueryValue(kHklm, "Software\\A\\B", "t", 64), StringData("text"));
    EXPECT_EQ(fake.QueryValue(kHklm, "Software\\A\\B", "w", 64), DwordData(2));
    // Each SetRegistryValue call flushes once: five calls, five flushes.
    EXPECT_EQ(fake.flushes, 5);
    reg.WriteRegistryString(kHklm, "Software\\A", "s", "x");
    EXPECT_EQ(fake.flushes, 5) << "WriteRegistryString does not flush";
}

// Subkeys are fetched one index at a time; index 2 is past the two subkeys, and a missing parent
// key gives kNotFound even at index 0.
TEST_F(RegistryAccessTest, EnumerationsEndWithNotFound) {
    reg.WriteRegistryString(kHklm, "Software\\E\\one", "a", "1");
    reg.WriteRegistryString(kHklm, "Software\\E\\two", "a", "1");
    EXPECT_EQ(reg.EnumRegistryKeys(kHklm, "Software\\E\\", 0), "one");
    EXPECT_EQ(reg.EnumRegistryKeys(kHklm, "Software\\E\\", 1), "two");
    EXPECT_EQ(reg.EnumRegistryKeys(kHklm, "Software\\E\\", 2), kNotFound);
    EXPECT_EQ(reg.EnumRegistryKeys(kHklm, "Software\\Missing", 0), kNotFound);

    reg.WriteRegistryString(kHklm, "Software\\V", "s", "abc");
    reg.SetRegistryValue(kHklm, "Software\\V", "w", RegType::Dword, std::int64_t{1});
    fake.SetValue(kHklm, "Software\\V", "b", RegData{RegType::Binary, {'h', 'i', '!'}}, false);
    const EnumeratedValue s = reg.EnumRegistryValues(kHklm, "Software\\V", 0);
    EXPECT_EQ(s.type, RegType::Sz);
    EXPECT_EQ(s.name, "s");
    EXPECT_EQ(s.data, "abc");
    // The DWORD 1 enumerated here reads "001", padded as GetRegistryValue pads it.
    EXPECT_EQ(reg.EnumRegistryValues(kHklm, "Software\\V", 1).data, "001");
    EXPECT_EQ(reg.EnumRegistryValues(kHklm, "Software\\V", 2).data, "hi") << "binary is not hex here";
    EXPECT_EQ(reg.EnumRegistryValues(kHklm, "Software\\V", 3).data, kNotFound);
    EXPECT_EQ(reg.EnumRegistryValues(kHklm, "Software\\Missing", 0).data, kNotFound);
}

TEST_F(RegistryAccessTest, DeletersIgnoreWhatIsNotThere) {
    reg.WriteRegistryString(kHklm, "Software\\Run", "Zemla Pop-Ups", "x");
    // Deleting a key or value that is not there must leave the other value under the same key in
    // place.
    reg.DeleteRegistryKey(kHklm, "Software\\Nothing");
    reg.DeleteRegistryValue(kHklm, "Software\\Run", "Other");
    EXPECT_EQ(reg.GetRegistryValue(kHklm, "Software\\Run", "Zemla Pop-Ups"), "x");
    reg.DeleteRegistryValue(kHklm, "Software\\Run", "Zemla Pop-Ups");
    EXPECT_EQ(reg.GetRegistryValue(kHklm, "Software\\Run", "Zemla Pop-Ups"), kNotFound);
}

TEST(LeadingNumberTest, ReadsTheNumberATextBeginsWith) {
    // Inner spaces are skipped (" 4 2 " is 42), and reading stops at the first character that
    // cannot continue the number ("7abc" is 7, "1e" is 1). Text without a leading number, "inf",
    // "nan", "&H10" and the overflowing "1e999" all give 0.
    const std::pair<const char*, double> cases[] = {
        {"41", 41},    {" 4 2 ", 42}, {"7abc", 7},  {"-3", -3},    {"2.5", 2.5},   {"1e3", 1000},
        {"1e", 1},     {"abc", 0},    {"", 0},      {"Not Found", 0}, {".", 0},    {"&H10", 0},
        {"inf", 0},    {"nan", 0},    {"+.5", 0.5}, {"1e999", 0},
    };
    for (const auto& [text, value] : cases) EXPECT_EQ(CountValue(text), value) << text;
}

}  // namespace
}  // namespace zemla::test

#include "platform/com_access.h"

#include <gtest/gtest.h>

namespace zemla::test {
namespace {

TEST(ComAccessTest, AdmitsTheUserTheSystemAndAppContainersLocallyDownToLowIntegrity) {
    EXPECT_EQ(ComAccessSddl("S-1-5-21-1004336348-1177238915-682003330-1001"),
              "O:S-1-5-21-1004336348-1177238915-682003330-1001"
              "G:S-1-5-21-1004336348-1177238915-682003330-1001"
              "D:(D;;0x7;;;S-1-5-2)"
              "(A;;0x3;;;S-1-5-21-1004336348-1177238915-682003330-1001)"
              "(A;;0x3;;;S-1-5-18)"
              "(A;;0x3;;;S-1-15-2-1)"
              "S:(ML;;NX;;;S-1-16-4096)");
}

TEST(ComAccessTest, NamesNobodyElse) {
    const std::string sddl = ComAccessSddl("S-1-5-21-1-2-3-1001");
    // Everyone, authenticated users, anonymous logons, the local users
    // group, interactive users, and the network by allowing it.
    for (const char* wider : {";WD)", ";S-1-1-0)", ";AU)", ";S-1-5-11)", ";AN)", ";S-1-5-7)", ";BU)",
                              ";S-1-5-32-545)", ";IU)", ";S-1-5-4)", "A;;0x7", "A;;0x5", "A;;0x1;"}) {
        EXPECT_EQ(sddl.find(wider), std::string::npos) << wider;
    }
}

TEST(ComAccessTest, OnlyASidsTextBecomesPartOfTheDescriptor) {
    struct Case {
        const char* name;
        const char* text;
        bool sid;
    };
    const Case cases[] = {
        {"a user", "S-1-5-21-1004336348-1177238915-682003330-1001", true},
        {"the system", "S-1-5-18", true},
        {"an authority alone", "S-1-5", false},
        {"the largest authority", "S-1-281474976710655-1", true},
        {"an authority past 48 bits", "S-1-281474976710656-1", false},
        {"the largest sub-authority", "S-1-5-4294967295", true},
        {"a sub-authority past 32 bits", "S-1-5-4294967296", false},
        {"fifteen sub-authorities", "S-1-5-1-2-3-4-5-6-7-8-9-10-11-12-13-14-15", true},
        {"sixteen", "S-1-5-1-2-3-4-5-6-7-8-9-10-11-12-13-14-15-16", false},
        {"empty", "", false},
        {"another revision", "S-2-5-18", false},
        {"lower case", "s-1-5-18", false},
        {"a trailing dash", "S-1-5-18-", false},
        {"two dashes", "S-1-5--18", false},
        {"an alias", "WD", false},
        {"more entries smuggled in", "S-1-5-18)(A;;0x3;;;WD", false},
        {"a sign", "S-1-5-+18", false},
        {"a blank", "S-1-5-18 ", false},
        {"a hexadecimal authority", "S-1-0x5-18", false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(IsSidText(c.text), c.sid) << c.name;
        EXPECT_EQ(ComAccessSddl(c.text).empty(), !c.sid) << c.name;
    }
}

}  // namespace
}  // namespace zemla::test

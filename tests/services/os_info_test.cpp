#include <gtest/gtest.h>

#include "services/os_info.h"

namespace zemla::test {
namespace {

class FakeVersion : public IVersionSource {
public:
    VersionRecord record;
    bool knowsExtended = true;
    int calls = 0;
    bool ReadVersion(VersionRecord& out) override {
        ++calls;
        if (out.size == kVersionRecordExSize && !knowsExtended) return false;
        const auto size = out.size;
        out = record;
        out.size = size;
        if (size == kVersionRecordSize) {
            out.servicePackMajor = out.servicePackMinor = out.suiteMask = 0;
            out.productType = out.reserved = 0;
        }
        return true;
    }
};

VersionRecord Record(std::uint32_t major, std::uint32_t minor, std::uint32_t build,
                     std::uint32_t platform, std::string csd = "", std::uint8_t product = 1,
                     std::uint16_t suite = 0) {
    VersionRecord r;
    r.majorVersion = major;
    r.minorVersion = minor;
    r.buildNumber = build;
    r.platformId = platform;
    r.csdVersion = std::move(csd);
    r.productType = product;
    r.suiteMask = suite;
    return r;
}

TEST(COpSysInfoTest, NamesEachSystemItKnows) {
    struct Case {
        const char* name;
        VersionRecord record;
        bool extended;
        const char* platform;
        const char* version;
        bool nt, w2k, xp, w95, w98, me;
        const char* product;
    };
    const Case cases[] = {
        {"XP SP2", Record(5, 1, 2600, 2, std::string("Service Pack 2\0junk", 19)), true,
         "Windows XP", "Windows XP v5.1, Build 2600", true, true, true, false, false, false,
         "NT Workstation"},
        {"2000", Record(5, 0, 2195, 2, "", 3), true, "Windows 2000", "Windows 2000 v5.0, Build 2195",
         true, true, false, false, false, false, "NT Server"},
        {"NT 4 short record", Record(4, 0, 1381, 2, "Service Pack 5", 2, 0x0080), false,
         "Windows NT", "Windows NT v4.0, Build 1381", true, false, false, false, false, false,
         "Unknown"},
        {"98", Record(4, 10, (0x040A << 16) | 1998, 1), true, "Windows 98",
         "Windows 98 v4.10, Build 1998", false, false, false, true, true, false, "NT Workstation"},
        {"Me", Record(4, 90, 3000, 1), true, "Windows Me", "Windows Me v4.90, Build 3000", false,
         false, false, true, true, true, "NT Workstation"},
        {"95", Record(4, 0, 950, 1, "", 0), true, "Windows 95", "Windows 95 v4.0, Build 950", false,
         false, false, true, false, false, "Unknown"},
        {"6.0", Record(6, 0, 6002, 2), true, "Windows 2000", "Windows 2000 v6.0, Build 6002", true,
         true, false, false, false, false, "NT Workstation"},
        {"6.1", Record(6, 1, 7601, 2, "Service Pack 1"), true, "Windows XP",
         "Windows XP v6.1, Build 7601", true, true, true, false, false, false, "NT Workstation"},
        {"negative build word", Record(5, 1, 0x8000, 2, "", 7), true, "Windows XP",
         "Windows XP v5.1, Build -32768", true, true, true, false, false, false, ""},
        {"unknown platform", Record(9, 9, 1, 3), true, "", " v9.9, Build 1", false, false, false,
         false, false, false, "NT Workstation"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        FakeVersion source;
        source.record = c.record;
        source.knowsExtended = c.extended;
        const COpSysInfo info(source);
        EXPECT_EQ(source.calls, c.extended ? 1 : 2);
        EXPECT_EQ(info.Platform(), c.platform);
        EXPECT_EQ(info.Version(), c.version);
        EXPECT_EQ(info.IsWinNT(), c.nt);
        EXPECT_EQ(info.IsWin2K(), c.w2k);
        EXPECT_EQ(info.IsWinXP(), c.xp);
        EXPECT_EQ(info.IsWin95(), c.w95);
        EXPECT_EQ(info.IsWin98(), c.w98);
        EXPECT_EQ(info.IsWinME(), c.me);
        EXPECT_EQ(info.IsWin9x(), c.w95 || c.w98 || c.me);
        EXPECT_EQ(info.ProductTypeName(), c.product);
    }
}

TEST(COpSysInfoTest, ServicePackTextAndSuiteBits) {
    FakeVersion source;
    source.record = Record(5, 1, 2600, 2, std::string("Service Pack 2\0rest", 19));
    EXPECT_EQ(COpSysInfo(source).CSDVersion(), "Service Pack 2");
    source.record.csdVersion = std::string("\0Service Pack 9", 15);
    EXPECT_EQ(COpSysInfo(source).CSDVersion(), "");
    source.record.csdVersion = "  Service Pack 3" + std::string(112, ' ');
    EXPECT_EQ(COpSysInfo(source).CSDVersion(), "Service Pack 3");

    source.record.suiteMask = 0x0002 | 0x0010 | 0x0080;
    const COpSysInfo suites(source);
    EXPECT_TRUE(suites.HasAS());
    EXPECT_TRUE(suites.HasTS());
    EXPECT_TRUE(suites.HasDC());
    EXPECT_FALSE(suites.HasBO());
    EXPECT_FALSE(suites.HasSBS());
    EXPECT_FALSE(suites.HasSBSr());

    source.knowsExtended = false;  // the short record leaves the suite at 0
    const COpSysInfo nt4(source);
    EXPECT_FALSE(nt4.HasAS() || nt4.HasTS() || nt4.HasDC());
}

TEST(COpSysInfoTest, BothCallsFailingLeavesEverythingZero) {
    struct Failing : IVersionSource {
        bool ReadVersion(VersionRecord&) override { return false; }
    } source;
    const COpSysInfo info(source);
    EXPECT_FALSE(info.IsWinNT() || info.IsWin9x());
    EXPECT_EQ(info.Version(), " v0.0, Build 0");
    EXPECT_EQ(info.ProductTypeName(), "Unknown");
}

}  // namespace
}  // namespace zemla::test

#include <gtest/gtest.h>

#include "platform/text.h"
#include "store/site_host.h"

namespace zemla::test {
namespace {

std::u16string Utf32ToUtf16(char32_t c) {
    if (c < 0x10000) return std::u16string(1, static_cast<char16_t>(c));
    c -= 0x10000;
    return {static_cast<char16_t>(0xD800 + (c >> 10)), static_cast<char16_t>(0xDC00 + (c & 0x3FF))};
}

// Distinct CJK characters: each takes at least three digits in Punycode.
std::string DistinctLabelForTest(int count) {
    std::string label;
    for (int i = 0; i < count; ++i) label += Utf16ToUtf8(Utf32ToUtf16(0x4E00 + 97 * i));
    return label;
}

TEST(SiteHostTest, TakesTheHostOfAnAddressTheWayASiteRuleIsKeyed) {
    struct Case {
        const char* url;
        std::optional<std::string> host;
    };
    const Case cases[] = {
        {"http://shop.example/cart?id=1", "shop.example"},
        {"https://shop.example:8443/", "shop.example"},
        {"http://user:secret@shop.example:80/x", "shop.example"},
        {"http://a@b@shop.example/", "shop.example"},
        {"HTTP://Shop.EXAMPLE/Cart", "shop.example"},
        {"http://shop.example./", "shop.example"},
        {"http://shop.example?q=a/b", "shop.example"},
        {"http://shop.example#top", "shop.example"},
        {"http://shop.example\\path", "shop.example"},
        {"http://b\xC3\xBC" "cher.example/", "xn--bcher-kva.example"},
        {"http://\xE4\xBE\x8B\xE3\x81\x88.\xE3\x83\x86\xE3\x82\xB9\xE3\x83\x88/", "xn--r8jz45g.xn--zckzah"},
        {"http://[2001:DB8::1]:8080/", "[2001:db8::1]"},
        {"http://[::1]/", "[::1]"},
        {"http://192.0.2.7/", "192.0.2.7"},
        {"about:blank", std::nullopt},
        {"javascript:window.open('x')", std::nullopt},
        {"file:///C:/pages/a.htm", std::nullopt},
        {"file://server/share/a.htm", std::nullopt},
        {"mailto:someone@shop.example", std::nullopt},
        {"", std::nullopt},
        {"Not Found", std::nullopt},
        {"http://", std::nullopt},
        {"http:///path", std::nullopt},
        {"http://:80/", std::nullopt},
        {"http://shop.example:80x/", std::nullopt},
        {"http://[2001:db8::1/", std::nullopt},
        {"http://[2001:db8::1]x/", std::nullopt},
        {"http://shop example/", std::nullopt},
        {"http://shop..example/", std::nullopt},
        {"http://\xFF\xFE.example/", std::nullopt},
        {"://shop.example/", std::nullopt},
        {"1http://shop.example/", std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(SiteHost(c.url), c.host) << c.url;
}

TEST(SiteHostTest, NamesPastDnsBoundsHaveNoHost) {
    const std::string label63(63, 'a');
    const std::string host253 = label63 + "." + label63 + "." + label63 + "." + std::string(61, 'b');
    std::string manyDistinct;  // 60,000 distinct code points: slow to encode
    for (char32_t c = 0x4E00, n = 0; n < 60000; ++c) {
        if (c >= 0xD800 && c < 0xE000) continue;
        manyDistinct += Utf16ToUtf8(Utf32ToUtf16(c));
        ++n;
    }
    std::string shortLabels;
    for (int i = 0; i < 127; ++i) shortLabels += "a.";
    struct Case {
        const char* name;
        std::string host;
        std::optional<std::string> site;
    };
    const Case cases[] = {
        {"a label of 63 octets", label63 + ".example", label63 + ".example"},
        {"a label of 64", label63 + "a.example", std::nullopt},
        {"a name of 253", host253, host253},
        {"a name of 253 and its closing dot", host253 + ".", host253},
        {"a name of 254", host253 + "b", std::nullopt},
        {"127 one-letter labels (254)", shortLabels + "ab", std::nullopt},
        {"an encoded label of 63 octets", std::string(55, 'a') + "\xC3\xBC.example",
         "xn--" + std::string(55, 'a') + "-8yf.example"},
        {"an encoded label of 64", std::string(56, 'a') + "\xC3\xBC.example", std::nullopt},
        {"30 characters that encode past 63", DistinctLabelForTest(30) + ".example", std::nullopt},
        {"60,000 distinct characters", manyDistinct + ".example", std::nullopt},
        {"upper case counted once folded", std::string(63, 'A') + ".example", label63 + ".example"},
    };
    for (const auto& c : cases) EXPECT_EQ(SiteHost("http://" + c.host + "/"), c.site) << c.name;
    EXPECT_EQ(Punycode(manyDistinct), std::nullopt);
}

// RFC 3492's own samples and the usual forms.
TEST(SiteHostTest, PunycodeMatchesTheStandardsSamples) {
    EXPECT_EQ(Punycode("b\xC3\xBC" "cher"), "bcher-kva");
    EXPECT_EQ(Punycode("m\xC3\xBCnchen"), "mnchen-3ya");
    // (A) Arabic (Egyptian), from RFC 3492 section 7.1.
    EXPECT_EQ(Punycode("\xD9\x84\xD9\x8A\xD9\x87\xD9\x85\xD8\xA7\xD8\xA8\xD8\xAA\xD9\x83\xD9\x84\xD9\x85\xD9\x88"
                       "\xD8\xB4\xD8\xB9\xD8\xB1\xD8\xA8\xD9\x8A\xD8\x9F"),
              "egbpdaj6bu4bxfgehfvwxn");
    EXPECT_EQ(Punycode("\xF0\x9F\x98\x80"), "e28h");
    EXPECT_EQ(Punycode("\xC3"), std::nullopt) << "cut-off UTF-8";
}

}  // namespace
}  // namespace zemla::test

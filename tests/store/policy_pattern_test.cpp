#include <gtest/gtest.h>

#include <string>

#include "store/policy_pattern.h"

namespace zemla::test {
namespace {

TEST(PolicyPatternTest, MatchesPagesAsTheBrowsersReadThePattern) {
    struct Case {
        const char* pattern;
        const char* url;
        bool matches;
    };
    const Case cases[] = {
        {"*", "http://any.example/x", true},
        {"*", "https://any.example/", true},
        {"*", "ftp://any.example/", false},  // no scheme named: web pages only
        {"*", "about:blank", false},
        {"example.com", "http://example.com/a", true},
        {"example.com", "https://EXAMPLE.com:8443/", true},
        {"example.com", "http://www.example.com/", false},
        {"[*.]example.com", "http://example.com/", true},
        {"[*.]example.com", "http://a.b.example.com/", true},
        {"[*.]example.com", "http://badexample.com/", false},
        {"[*.]example.com", "http://example.com.evil.example/", false},
        {"https://intranet.example:8443/app/", "https://intranet.example:8443/app/report?id=1", true},
        {"https://intranet.example:8443/app/", "https://intranet.example:8443/application", false},
        {"https://intranet.example:8443/app/", "http://intranet.example:8443/app/", false},
        {"https://intranet.example:8443/app/", "https://intranet.example/app/", false},
        {"https://intranet.example:443/", "https://intranet.example/", true},  // the scheme's own port
        {"intranet.example:80", "http://intranet.example/", true},
        {"intranet.example:*", "http://intranet.example:81/", true},
        {"ftp://files.example", "ftp://files.example/pub", true},
        {"b\xC3\xBC" "cher.example", "http://xn--bcher-kva.example/", true},
        {"xn--bcher-kva.example", "http://B\xC3\xBC" "cher.example/", true},
        {"[2001:db8::1]", "http://[2001:DB8::1]:8080/", true},
        {"[2001:db8::1]:8080", "http://[2001:db8::1]/", false},
        {"example.com/a", "http://example.com/a\\b", true},
        {"example.com/a", "http://user@example.com/a?x#y", true},
        {"example.com", "not an address", false},
    };
    for (const auto& c : cases) {
        const auto parsed = ParsePolicyPattern(c.pattern);
        ASSERT_TRUE(parsed.pattern) << c.pattern << ": " << parsed.error;
        EXPECT_EQ(PatternMatches(*parsed.pattern, c.url), c.matches) << c.pattern << " against " << c.url;
    }
}

TEST(PolicyPatternTest, RefusesWhatIsNotAPatternAndSaysWhy) {
    const char* invalid[] = {
        "",           "exa mple.com",         "example.com/*",     "*.example.com", "[*.]",
        "http://",    "1http://example.com",  "example.com:0",     "example.com:65536",
        "example.com:8x", "file:///C:/",      "[*.][::1]",         "user@example.com",
        "[2001:db8::1", "exa\tmple.com",      "://example.com",
    };
    for (const char* text : invalid) {
        const auto parsed = ParsePolicyPattern(text);
        EXPECT_FALSE(parsed.pattern) << "\"" << text << "\"";
        EXPECT_FALSE(parsed.error.empty()) << "\"" << text << "\"";
    }
}

// Patterns reach exactly the pages they name: an address is no DNS suffix,
// an every-host pattern reaches pages whose host cannot be read, and a
// name's capitals fold as IDNA folds them, in every script.
TEST(PolicyPatternTest, APatternReachesWhatItNamesNoMoreNoLess) {
    struct Case {
        const char* pattern;
        std::string url;
        bool matches;
    };
    const Case cases[] = {
        {"*", "http://example.com:99999/", true},
        {"*", "http://ex%61mple.com/", true},
        {"*", "http://" + std::string(64, 'a') + ".example/", true},
        {"*", "HTTPS://exa mple.com/", true},
        {"*", "ftp://example.com:99999/", false},
        {"*", "javascript:alert(1)", false},
        {"*:8080", "http://example.com:99999/", false},  // a port or path cannot be judged unread
        {"*/ads/", "http://ex%61mple.com/ads/", false},
        {"example.com", "http://example.com:99999/", false},
        {"ftp://*", "ftp://ex%61mple.com/", true},
        {"[*.]b\xC3\xBC" "cher.example", "http://B\xC3\x9C" "CHER.example/", true},
        {"[*.]b\xC3\xBC" "cher.example", "http://www.B\xC3\x9C" "cher.example/", true},
        {"B\xC3\x9C" "CHER.example", "http://xn--bcher-kva.example/", true},
        {"\xD0\xBF\xD1\x80\xD0\xB8\xD0\xBC\xD0\xB5\xD1\x80.example",  // пример
         "http://\xD0\x9F\xD0\xA0\xD0\x98\xD0\x9C\xD0\x95\xD0\xA0.example/", true},  // ПРИМЕР
        {"\xCE\xB1\xCE\xB2.example", "http://\xCE\x91\xCE\x92.example/", true},  // αβ / ΑΒ
        {"\xC5\x82\xC3\xB3" "d\xC5\xBA.example", "http://\xC5\x81\xC3\x93" "D\xC5\xB9.example/", true},  // łódź / ŁÓDŹ
        {"10.20.30.1", "http://10.20.30.1/", true},
    };
    for (const auto& c : cases) {
        const auto parsed = ParsePolicyPattern(c.pattern);
        ASSERT_TRUE(parsed.pattern) << c.pattern << ": " << parsed.error;
        EXPECT_EQ(PatternMatches(*parsed.pattern, c.url), c.matches) << c.pattern << " against " << c.url;
    }
    // A subdomain wildcard before an address is no pattern, in any of its spellings.
    const std::string notPatterns[] = {"[*.]0.0.1",        "[*.]1",     "[*.]127.0.0.1",
                                       "[*.]0x7f000001",   "[*.]example.0x1F", "[*.]30.1.",
                                       "[*.]x" + std::string(kMaxPatternLength, 'x')};
    for (const std::string& text : notPatterns) {
        const auto parsed = ParsePolicyPattern(text);
        EXPECT_FALSE(parsed.pattern) << text;
        EXPECT_FALSE(parsed.error.empty()) << text;
    }
    EXPECT_TRUE(ParsePolicyPattern("[*.]example.1x").pattern) << "a name whose last label is not a number";
}

TEST(PolicyPatternTest, AHostOutweighsItsSubdomainsWhichOutweighEveryHostAndLongerPathsWin) {
    auto weight = [](const char* text) { return Weight(*ParsePolicyPattern(text).pattern); };
    EXPECT_GT(weight("example.com"), weight("[*.]example.com"));
    EXPECT_GT(weight("[*.]a.example.com"), weight("[*.]example.com"));
    EXPECT_GT(weight("[*.]example.com"), weight("*"));
    EXPECT_GT(weight("example.com/app/"), weight("example.com/"));
    EXPECT_GT(weight("https://example.com"), weight("example.com"));
    EXPECT_EQ(weight("example.com"), weight("example.com"));
}

}  // namespace
}  // namespace zemla::test

#include <gtest/gtest.h>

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

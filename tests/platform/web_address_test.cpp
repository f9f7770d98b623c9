#include "platform/web_address.h"

#include <gtest/gtest.h>

namespace zemla::test {
namespace {

TEST(WebAddressTest, OnlyAPlainWebAddressIsOpened) {
    using namespace std::string_literals;
    const std::string longest = "http://a.example/" + std::string(kMaxWebAddress - 17, 'x');
    struct Case {
        const char* name;
        std::string address;
        const char* problem;  // how the reason begins; empty: opened
    };
    const Case cases[] = {
        {"http", "http://ads.example/win?a=1#b", ""},
        {"https, the scheme in capitals", "HTTPS://ads.example/", ""},
        {"an internationalised host", "http://b\xC3\xBC" "cher.example/", ""},
        {"a file on a share", "file://server/share/x.hta", "Only web addresses"},
        {"a local file", "file:///C:/Windows/x.hta", "Only web addresses"},
        {"a script", "javascript:alert(1)", "Only web addresses"},
        {"a script with a web-like start", "javascript://ads.example/%0Aalert(1)", "Only web addresses"},
        {"another handler", "mk:@MSITStore:C:\\x.chm::/a.htm", "Only web addresses"},
        {"a share by path", "\\\\server\\share\\x.hta", "Only web addresses"},
        {"a scheme without slashes", "http:ads.example", "Only web addresses"},
        {"no host", "http:///C:/x", "The address names no web site"},
        {"a backslash for the host", "http:\\\\\\\\server\\\\share", "Only web addresses"},
        {"nothing after the scheme", "https://", "The address names no web site"},
        {"empty", "", "The address is not known"},
        {"a space", "http://ads.example/a b", "The address holds"},
        {"a leading space", " http://ads.example/", "The address holds"},
        {"a double quote", "http://ads.example/\" -x", "The address holds"},
        {"a single quote", "http://ads.example/'", "The address holds"},
        {"a tab", "http://ads.example/\t", "The address holds"},
        {"a line feed", "http://ads.example/\nfile://x", "The address holds"},
        {"a NUL", "http://ads.example/\0file://x"s, "The address holds"},
        {"DEL", "http://ads.example/\x7F", "The address holds"},
        {"a C1 control", "http://ads.example/\xC2\x85", "The address holds"},
        {"a no-break space", "http://ads.example/\xC2\xA0", "The address holds"},
        {"an ideographic space", "http://ads.example/\xE3\x80\x80", "The address holds"},
        {"a right-to-left override", "http://ads.example/\xE2\x80\xAEgpj.exe", "The address holds"},
        {"a line separator", "http://ads.example/\xE2\x80\xA8", "The address holds"},
        {"a zero-width space", "http://ads.ex\xE2\x80\x8B" "ample/", "The address holds"},
        {"text that is not UTF-8", "http://ads.example/\xFF", "The address is not valid text"},
        {"a cut sequence", "http://ads.example/\xE3\x80", "The address is not valid text"},
        {"an overlong slash", "http://ads.example\xC0\xAF", "The address is not valid text"},
        {"at the longest", longest, ""},
        {"one past the longest", longest + "x", "The address is longer than 2,083 characters"},
        // Outside the basic plane a character takes two UTF-16 units.
        {"past the longest in UTF-16 units",
         "http://a.example/" + std::string(kMaxWebAddress - 18, 'x') + "\xF0\x9F\x98\x80",
         "The address is longer than 2,083 characters"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string problem = WebAddressProblem(c.address);
        EXPECT_EQ(problem.substr(0, std::string(c.problem).size()), c.problem) << problem;
        EXPECT_EQ(problem.empty(), !*c.problem) << problem;
    }
}

// An address a page asked for may not carry credentials, hide controls in
// its escapes, reach this computer or the local network, or dress one
// site's name in another's letters: Open once refuses it and says why.
TEST(WebAddressTest, OpenOnceNeverHandsOnCredentialsOrLocalAddresses) {
    struct Case {
        const char* address;
        const char* problem;  // how the reason begins; empty: opened
    };
    const Case cases[] = {
        {"http://user:pass@bank.example@evil.example/", "The address holds a user name or password"},
        {"http://bank.example@evil.example/", "The address holds a user name or password"},
        {"http://evil.example/%0Afile://x", "The address hides a control character"},
        {"http://evil.example/%C2%85", "The address hides a control character"},
        {"http://evil.example/%E2%80%AEgpj.exe", "The address hides a control character"},
        {"http://evil.example/a%20b?q=%22x%22", ""},  // an escaped space or quote is ordinary
        {"http://localhost/", "The address leads to this computer or the local network (localhost)"},
        {"http://LOCALHOST./", "The address leads to this computer"},
        {"http://127.0.0.1:8080/admin", "The address leads to this computer or the local network (127.0.0.1)"},
        {"http://0x7f000001/", "The address leads to this computer"},
        {"http://2130706433/", "The address leads to this computer"},
        {"http://0177.1/", "The address leads to this computer"},
        {"http://0.0.0.0/", "The address leads to this computer"},
        {"http://10.20.30.1/", "The address leads to this computer"},
        {"http://172.16.0.1/", "The address leads to this computer"},
        {"http://192.168.1.1/", "The address leads to this computer"},
        {"http://169.254.169.254/latest/", "The address leads to this computer"},
        {"http://[::1]/", "The address leads to this computer or the local network ([::1])"},
        {"http://[::ffff:127.0.0.1]/", "The address leads to this computer"},
        {"http://[fe80::1]/", "The address leads to this computer"},
        {"http://[fd00::1]:81/", "The address leads to this computer"},
        {"http://intranet/", "The address leads to this computer"},
        {"http://printer.local/", "The address leads to this computer"},
        {"http://app.localhost/", "The address leads to this computer"},
        {"http://ex%61mple.com/", "The address writes its site's name in escapes"},
        {"http://256.1.1.1/", "The address names no web site"},
        {"http://p\xD0\xB0ypal.example/", "The address's site name mixes alphabets whose letters look alike (xn--pypal-4ve.example)"},
        {"http://8.8.8.8/", ""},
        {"http://[2001:db8::1]/", ""},
        {"http://172.32.0.1/", ""},
        {"http://b\xC3\xBC" "cher.example/", ""},
        {"http://\xD0\xBF\xD1\x80\xD0\xB8\xD0\xBC\xD0\xB5\xD1\x80.example/", ""},  // one alphabet only
        {"https://ads.example:8443/x@y", ""},  // an at sign in the path names no user
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.address);
        const std::string problem = WebAddressProblem(c.address);
        EXPECT_EQ(problem.substr(0, std::string(c.problem).size()), c.problem) << problem;
        EXPECT_EQ(problem.empty(), !*c.problem) << problem;
    }
}

}  // namespace
}  // namespace zemla::test

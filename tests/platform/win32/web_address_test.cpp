// The address gate as Windows applies it: the portable rule, then the
// address as the system's URL parser reads it.
#include <gtest/gtest.h>
#include <windows.h>

#include "platform/win32/web_address_win.h"

namespace zemla::test {
namespace {

TEST(WinWebAddressTest, TheCanonicalFormIsCheckedAndHandedOn) {
    struct Case {
        const char* name;
        const char* address;
        const char* canonical;  // what is handed on; empty: refused
    };
    const Case cases[] = {
        {"a plain address", "http://ads.example/win", "http://ads.example/win"},
        {"case, the default port and dot segments", "HTTP://ADS.Example:80/a/./b/../win",
         "http://ads.example/a/win"},
        {"https", "https://ads.example/", "https://ads.example/"},
        {"a port past the last", "http://ads.example:99999/", ""},
        {"a script", "javascript:alert(1)", ""},
        {"a file on a share", "file://server/share/x.hta", ""},
        {"a space", "http://ads.example/a b", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const win::CheckedAddress checked = win::CheckWebAddress(c.address);
        EXPECT_EQ(checked.canonical, c.canonical) << checked.problem;
        EXPECT_EQ(checked.problem.empty(), *c.canonical != '\0') << checked.problem;
    }
}

}  // namespace
}  // namespace zemla::test

// The site of any address, and Punycode for any label: a host holds only
// what a DNS name or a bracketed literal holds, no label is empty or past
// 63 octets, the whole past 253, the host of its own output is itself, and
// the encoder agrees with an RFC 3492 decoder of the tests' own.
#include <algorithm>
#include <cstdint>
#include <string>

#include "fuzz_check.h"
#include "platform/text.h"
#include "punycode_decode.h"
#include "store/site_host.h"

using namespace zemla;

namespace {

void CheckHost(const std::string& host) {
    FUZZ_CHECK(!host.empty());
    if (host.front() == '[') {
        FUZZ_CHECK(host.size() > 2 && host.back() == ']');
        for (std::size_t i = 1; i + 1 < host.size(); ++i) {
            const char c = host[i];
            FUZZ_CHECK((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || c == ':' || c == '.');
        }
    } else {
        FUZZ_CHECK(host.size() <= 253);
        std::size_t label = 0;
        for (const char c : host) {
            // '_' stands in names the browser reaches, though DNS's
            // host-name rules leave it out.
            FUZZ_CHECK((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '_' || c == '.');
            if (c == '.') {
                FUZZ_CHECK(label > 0);
                label = 0;
            } else {
                FUZZ_CHECK(++label <= 63);
            }
        }
        FUZZ_CHECK(label > 0);
    }
    FUZZ_CHECK(SiteHost("http://" + host + "/") == host);
    FUZZ_CHECK(SiteHost("https://user@" + host + ":8080/x?y#z") == host);
}

// The label's code points as the encoder sees them: ASCII letters folded.
std::vector<std::uint32_t> Folded(const std::string& utf8) {
    std::vector<std::uint32_t> points;
    const std::u16string wide = Utf8ToUtf16(utf8);
    for (std::size_t i = 0; i < wide.size(); ++i) {
        std::uint32_t c = wide[i];
        if (c >= 0xD800 && c < 0xDC00 && i + 1 < wide.size()) c = 0x10000 + ((c - 0xD800) << 10) + (wide[++i] - 0xDC00);
        if (c >= 'A' && c <= 'Z') c += 'a' - 'A';
        points.push_back(c);
    }
    return points;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    if (const auto host = SiteHost(text)) CheckHost(*host);
    // Most inputs are not addresses at all: also as the host part of one.
    if (const auto host = SiteHost("http://" + text + "/")) CheckHost(*host);

    if (const auto encoded = Punycode(text)) {
        FUZZ_CHECK(fuzz::IsUtf8(text));
        FUZZ_CHECK(encoded->size() + 4 <= 63);
        for (const char c : *encoded) {
            FUZZ_CHECK(static_cast<unsigned char>(c) < 0x80 && (c < 'A' || c > 'Z'));
        }
        const auto decoded = fuzz::PunycodeDecode(*encoded);
        FUZZ_CHECK(decoded.has_value());
        FUZZ_CHECK(*decoded == Folded(text));
    } else if (fuzz::IsUtf8(text) && std::all_of(text.begin(), text.end(), [](char c) { return (c & 0x80) == 0; })) {
        // ASCII alone encodes as itself and a '-': refused only past 63
        // octets with "xn--".
        FUZZ_CHECK(text.size() + 1 + 4 > 63);
    }
    return 0;
}

// The gate for an address opened in a browser on the program's own
// initiative: whatever passes is a plain web address, checked here by means
// of the tests' own: http or https, no user name or password, nothing
// hidden in escapes, and no host on this computer or a single-label name.
#include <cstdint>
#include <cstdio>
#include <string>

#include "fuzz_check.h"
#include "platform/web_address.h"

using namespace zemla;

namespace {

std::string Lower(std::string s) {
    for (char& c : s) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    return s;
}

int Hex(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string address(reinterpret_cast<const char*>(data), size);
    if (!WebAddressProblem(address).empty()) return 0;

    FUZZ_CHECK(fuzz::IsUtf8(address));
    for (const char c : address) {
        const auto b = static_cast<unsigned char>(c);
        FUZZ_CHECK(b > 0x20 && b != 0x7F && c != '"' && c != '\'' && c != '`');
    }
    // Escapes undone: still no control.
    for (std::size_t i = 0; i + 2 < address.size(); ++i) {
        if (address[i] != '%' || Hex(address[i + 1]) < 0 || Hex(address[i + 2]) < 0) continue;
        const int b = Hex(address[i + 1]) * 16 + Hex(address[i + 2]);
        FUZZ_CHECK(b >= 0x20 && b != 0x7F);
    }
    const std::string lower = Lower(address);
    FUZZ_CHECK(lower.starts_with("http://") || lower.starts_with("https://"));
    const std::string rest = lower.substr(lower.find("//") + 2);
    const std::string authority = rest.substr(0, rest.find_first_of("/?#\\"));
    FUZZ_CHECK(!authority.empty());
    FUZZ_CHECK(authority.find('@') == std::string::npos);
    if (authority.front() == '[') {
        const std::string host = authority.substr(0, authority.find(']') + 1);
        FUZZ_CHECK(host != "[::1]" && host != "[::]" && !host.starts_with("[fe80:") && !host.starts_with("[::ffff:127."));
        return 0;
    }
    std::string host = authority.substr(0, authority.rfind(':'));
    FUZZ_CHECK(host.find('%') == std::string::npos);
    // A browser reads a host ending in one dot as the same host.
    std::string numeric = host;
    if (!numeric.empty() && numeric.back() == '.') numeric.pop_back();
    while (!host.empty() && host.back() == '.') host.pop_back();
    // One number is an IPv4 address written whole ("2130706433" is 127.0.0.1).
    if (!numeric.empty() && numeric.size() <= 10 && numeric[0] != '0' &&
        numeric.find_first_not_of("0123456789") == std::string::npos) {
        const unsigned long long whole = std::stoull(numeric);
        const unsigned long long top = whole >> 24;
        FUZZ_CHECK(whole <= 0xFFFFFFFFull && top != 127 && top != 10 && top != 0);
        return 0;
    }
    // Octal (a leading 0) and hexadecimal (0x) numbers are addresses too.
    const bool octal = !numeric.empty() && numeric.find_first_not_of("01234567") == std::string::npos;
    const bool hex = numeric.starts_with("0x") && numeric.find_first_not_of("0123456789abcdef", 2) == std::string::npos;
    if (octal || hex) return 0;
    FUZZ_CHECK(host.find('.') != std::string::npos);
    FUZZ_CHECK(host != "localhost" && !host.ends_with(".localhost"));
    // A host in dotted decimal: none on this computer or the local network.
    unsigned parts[4];
    char tail = 0;
    if (std::sscanf(numeric.c_str(), "%u.%u.%u.%u%c", &parts[0], &parts[1], &parts[2], &parts[3], &tail) == 4 &&
        numeric.find_first_not_of("0123456789.") == std::string::npos && numeric[0] != '0') {
        FUZZ_CHECK(parts[0] != 127 && parts[0] != 10 && parts[0] != 0);
        FUZZ_CHECK(!(parts[0] == 192 && parts[1] == 168));
        FUZZ_CHECK(!(parts[0] == 169 && parts[1] == 254));
        FUZZ_CHECK(!(parts[0] == 172 && parts[1] >= 16 && parts[1] < 32));
    }
    return 0;
}

// An organisation's pattern against a page, both from anyone (split at the
// first newline): what the pattern reader and matcher decide is what a
// brute-force matcher of the tests' own decides from the same parts, which
// tries the pattern's host against every ending of the page's host.
#include <cstdint>
#include <string>

#include "fuzz_check.h"
#include "store/policy_pattern.h"

using namespace zemla;

namespace {

bool IsIpv4Literal(const std::string& host) {
    int dots = 0;
    for (const char c : host) {
        if (c == '.') {
            ++dots;
        } else if (c < '0' || c > '9') {
            return false;
        }
    }
    return dots == 3;
}

bool HostMatches(const UrlPattern& p, const std::string& host) {
    switch (p.hosts) {
        case UrlPattern::Hosts::Every: return true;
        case UrlPattern::Hosts::Exact: return host == p.host;
        case UrlPattern::Hosts::Subdomains:
            if (host == p.host) return true;
            // An address is no name: nothing lies below it.
            if (host.starts_with("[") || IsIpv4Literal(host)) return false;
            for (std::size_t i = 0; i < host.size(); ++i) {
                if (host[i] == '.' && host.compare(i + 1, std::string::npos, p.host) == 0) return true;
            }
            return false;
    }
    return false;
}

bool BruteForce(const UrlPattern& p, const PatternSubject& page) {
    const bool web = page.scheme == "http" || page.scheme == "https";
    if (p.scheme.empty() ? !web : page.scheme != p.scheme) return false;
    // A page whose host cannot be read: every-host patterns alone reach it.
    if (!page.read) return p.hosts == UrlPattern::Hosts::Every && !p.port && p.path.empty();
    if (!HostMatches(p, page.host)) return false;
    if (p.port && *p.port != page.port) return false;
    if (p.path.size() > page.path.size()) return false;
    for (std::size_t i = 0; i < p.path.size(); ++i) {
        if (p.path[i] != page.path[i]) return false;
    }
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    const std::size_t split = text.find('\n');
    const std::string patternText = text.substr(0, split);
    const std::string url = split == std::string::npos ? "http://www.example.com/" : text.substr(split + 1);
    const PatternParse parse = ParsePolicyPattern(patternText);
    FUZZ_CHECK(parse.pattern.has_value() == parse.error.empty());
    if (patternText.size() > kMaxPatternLength) FUZZ_CHECK(!parse.pattern);
    if (!parse.pattern) return 0;
    const UrlPattern& p = *parse.pattern;
    FUZZ_CHECK((p.hosts == UrlPattern::Hosts::Every) == p.host.empty());
    // A suffix of an address is no address: [*.] before one is refused.
    if (p.hosts == UrlPattern::Hosts::Subdomains) FUZZ_CHECK(!p.host.starts_with("[") && !IsIpv4Literal(p.host));
    const auto page = SubjectOf(url);
    if (!page) {
        FUZZ_CHECK(!PatternMatches(p, url));
        return 0;
    }
    FUZZ_CHECK(PatternMatches(p, *page) == BruteForce(p, *page));
    FUZZ_CHECK(PatternMatches(p, url) == PatternMatches(p, *page));
    // Every web page, read or not, falls under "*".
    if (page->scheme == "http" || page->scheme == "https") {
        FUZZ_CHECK(PatternMatches(*ParsePolicyPattern("*").pattern, *page));
    }
    return 0;
}

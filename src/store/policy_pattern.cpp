#include "store/policy_pattern.h"

#include <algorithm>

#include "platform/text.h"
#include "store/site_host.h"

namespace zemla {
namespace {

bool IsAlpha(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool IsDigit(char c) { return c >= '0' && c <= '9'; }

std::optional<int> ParsePort(std::string_view digits) {
    if (digits.empty() || digits.size() > 5 || !std::all_of(digits.begin(), digits.end(), IsDigit)) {
        return std::nullopt;
    }
    int port = 0;
    for (const char c : digits) port = port * 10 + (c - '0');
    if (port < 1 || port > 65535) return std::nullopt;
    return port;
}

int DefaultPort(std::string_view scheme) {
    if (scheme == "http") return 80;
    if (scheme == "https") return 443;
    if (scheme == "ftp") return 21;
    return -1;
}

PatternParse Fail(std::string why) { return PatternParse{std::nullopt, std::move(why)}; }

}  // namespace


std::optional<PatternSubject> SubjectOf(std::string_view url) {
    using Address = PatternSubject;
    const std::size_t sep = url.find("://");
    if (sep == std::string_view::npos || sep == 0) return std::nullopt;
    const std::string_view scheme = url.substr(0, sep);
    if (!IsAlpha(scheme.front()) ||
        !std::all_of(scheme.begin(), scheme.end(),
                     [](char c) { return IsAlpha(c) || IsDigit(c) || c == '+' || c == '-' || c == '.'; })) {
        return std::nullopt;
    }
    Address a;
    a.scheme = AsciiLower(scheme);
    Address unread{a.scheme, false, {}, -1, {}};
    const auto host = SiteHost(url);
    if (!host) return unread;
    a.host = *host;
    std::string_view rest = url.substr(sep + 3);
    const std::size_t end = std::min(rest.find_first_of("/?#\\"), rest.size());
    std::string_view authority = rest.substr(0, end);
    if (const std::size_t at = authority.rfind('@'); at != std::string_view::npos) {
        authority = authority.substr(at + 1);
    }
    const std::size_t close = authority.rfind(']');
    const std::size_t colon = authority.rfind(':');
    a.port = DefaultPort(a.scheme);
    if (colon != std::string_view::npos && (close == std::string_view::npos || colon > close)) {
        const std::string_view digits = authority.substr(colon + 1);
        if (!digits.empty()) {
            const auto port = ParsePort(digits);
            if (!port) return unread;
            a.port = *port;
        }
    }
    rest = rest.substr(end);
    const std::size_t pathEnd = std::min(rest.find_first_of("?#"), rest.size());
    a.path = std::string(rest.substr(0, pathEnd));
    std::replace(a.path.begin(), a.path.end(), '\\', '/');
    if (a.path.empty()) a.path = "/";
    return a;
}

namespace {

// Whether a host, as written, is an IPv4 address to a browser: its last
// label is a number (decimal, octal or hex), whatever the labels before it.
bool LooksLikeIpv4(std::string_view host) {
    while (!host.empty() && host.back() == '.') host.remove_suffix(1);
    const std::size_t dot = host.rfind('.');
    std::string_view last = dot == std::string_view::npos ? host : host.substr(dot + 1);
    if (last.empty()) return false;
    if (last.size() >= 2 && last[0] == '0' && (last[1] == 'x' || last[1] == 'X')) {
        last.remove_prefix(2);
        return std::all_of(last.begin(), last.end(),
                           [](char c) { return IsDigit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); });
    }
    return std::all_of(last.begin(), last.end(), IsDigit);
}

}  // namespace

PatternParse ParsePolicyPattern(std::string_view text) {
    if (text.empty()) return Fail("empty");
    if (Utf8ToUtf16(text).size() > kMaxPatternLength) return Fail("longer than 2,083 characters");
    for (const char c : text) {
        if (static_cast<unsigned char>(c) <= ' ' || c == 0x7F) return Fail("white space or a control character");
    }
    UrlPattern p;
    if (text == "*") return PatternParse{p, {}};

    std::string_view rest = text;
    if (const std::size_t sep = rest.find("://"); sep != std::string_view::npos) {
        const std::string_view scheme = rest.substr(0, sep);
        if (scheme.empty() || !IsAlpha(scheme.front()) ||
            !std::all_of(scheme.begin(), scheme.end(),
                         [](char c) { return IsAlpha(c) || IsDigit(c) || c == '+' || c == '-' || c == '.'; })) {
            return Fail("not a scheme");
        }
        p.scheme = AsciiLower(scheme);
        if (p.scheme == "file") return Fail("file addresses have no host");
        rest = rest.substr(sep + 3);
    }
    const std::size_t slash = rest.find('/');
    std::string_view authority = rest.substr(0, slash);
    if (slash != std::string_view::npos) p.path = std::string(rest.substr(slash));
    if (p.path.find('*') != std::string::npos) return Fail("a wildcard in the path");

    // The port: after the last colon that is not inside an IPv6 literal.
    const std::size_t close = authority.rfind(']');
    const std::size_t colon = authority.rfind(':');
    if (colon != std::string_view::npos && (close == std::string_view::npos || colon > close)) {
        const std::string_view digits = authority.substr(colon + 1);
        if (digits != "*") {
            const auto port = ParsePort(digits);
            if (!port) return Fail("not a port");
            p.port = *port;
        }
        authority = authority.substr(0, colon);
    }

    if (authority == "*") {
        p.hosts = UrlPattern::Hosts::Every;
    } else {
        if (authority.rfind("[*.]", 0) == 0) {
            p.hosts = UrlPattern::Hosts::Subdomains;
            authority = authority.substr(4);
        } else {
            p.hosts = UrlPattern::Hosts::Exact;
        }
        if (authority.empty()) return Fail("no host");
        if (authority.find_first_of("*@?#\\") != std::string_view::npos) return Fail("not a host");
        // The host keyed the way pages' hosts are: lower case, IDN in its
        // ASCII form, IPv6 in brackets.
        const auto host = SiteHost("http://" + std::string(authority) + "/");
        if (!host) return Fail("not a host");
        if (p.hosts == UrlPattern::Hosts::Subdomains && (host->front() == '[' || LooksLikeIpv4(authority))) {
            return Fail("an address literal has no subdomains");
        }
        p.host = *host;
    }
    return PatternParse{std::move(p), {}};
}

bool PatternMatches(const UrlPattern& p, std::string_view url) {
    const auto a = SubjectOf(url);
    return a && PatternMatches(p, *a);
}

bool PatternMatches(const UrlPattern& p, const PatternSubject& page) {
    const PatternSubject* a = &page;
    if (p.scheme.empty() ? a->scheme != "http" && a->scheme != "https" : a->scheme != p.scheme) return false;
    if (!a->read) return p.hosts == UrlPattern::Hosts::Every && !p.port && p.path.empty();
    switch (p.hosts) {
        case UrlPattern::Hosts::Every: break;
        case UrlPattern::Hosts::Exact:
            if (a->host != p.host) return false;
            break;
        case UrlPattern::Hosts::Subdomains:
            if (a->host != p.host &&
                !(a->host.size() > p.host.size() && a->host.ends_with(p.host) &&
                  a->host[a->host.size() - p.host.size() - 1] == '.')) {
                return false;
            }
            break;
    }
    if (p.port && a->port != *p.port) return false;
    return a->path.starts_with(p.path);
}

PatternWeight Weight(const UrlPattern& p) {
    const int hostKind = p.hosts == UrlPattern::Hosts::Exact ? 2 : p.hosts == UrlPattern::Hosts::Subdomains ? 1 : 0;
    return {hostKind, p.host.size(), p.path.size(), !p.scheme.empty(), p.port.has_value()};
}

}  // namespace zemla

#include "store/site_host.h"

#include <algorithm>
#include <cstdint>
#include <vector>

#include "platform/text.h"

namespace zemla {
namespace {

bool IsAlpha(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// A host name's characters once it is ASCII: letters, digits, '-', '_' and
// the dots between labels.
bool PlainHostName(std::string_view host) {
    if (host.empty() || host.front() == '.') return false;
    for (std::size_t i = 0; i < host.size(); ++i) {
        const char c = host[i];
        if (c == '.' && i + 1 < host.size() && host[i + 1] == '.') return false;
        if (!IsAlpha(c) && !IsDigit(c) && c != '-' && c != '_' && c != '.') return false;
    }
    return true;
}

// DNS's bounds, in octets of the ASCII form.
constexpr std::size_t kMaxLabel = 63;
constexpr std::size_t kMaxHost = 253;

// Code points in UTF-8 text: each takes one octet or more there, and one
// octet or more in a label's ASCII form, so a count over a bound rules the
// label out before any encoding is tried.
std::size_t CodePoints(std::string_view utf8) {
    return static_cast<std::size_t>(
        std::count_if(utf8.begin(), utf8.end(), [](char c) { return (c & 0xC0) != 0x80; }));
}

// Each label that is not ASCII in its "xn--" form; nothing past DNS's bounds.
std::optional<std::string> AsciiHost(std::string_view host) {
    if (CodePoints(host) > kMaxHost) return std::nullopt;
    std::string out;
    std::size_t start = 0;
    for (;;) {
        const std::size_t dot = host.find('.', start);
        const std::string_view label = host.substr(start, dot == std::string_view::npos ? dot : dot - start);
        const bool ascii = std::all_of(label.begin(), label.end(), [](char c) { return (c & 0x80) == 0; });
        const std::size_t before = out.size();
        if (ascii) {
            out += AsciiLower(label);
        } else {
            const auto encoded = Punycode(label);
            if (!encoded) return std::nullopt;
            out += "xn--" + *encoded;
        }
        if (out.size() - before > kMaxLabel || out.size() > kMaxHost) return std::nullopt;
        if (dot == std::string_view::npos) return out;
        out += '.';
        start = dot + 1;
    }
}

}  // namespace

std::optional<std::string> Punycode(std::string_view utf8Label) {
    // The work grows with length times distinct code points: a label that
    // cannot fit DNS's 63 octets is refused before it starts.
    if (CodePoints(utf8Label) > kMaxLabel) return std::nullopt;
    // Code points of the label; ASCII letters fold to lower case as the
    // rest of the host does.
    std::vector<std::uint32_t> points;
    const std::u16string wide = Utf8ToUtf16(utf8Label);
    if (Utf16ToUtf8(wide) != utf8Label) return std::nullopt;  // not valid UTF-8
    for (std::size_t i = 0; i < wide.size(); ++i) {
        std::uint32_t c = wide[i];
        if (c >= 0xD800 && c <= 0xDBFF && i + 1 < wide.size()) {
            c = 0x10000 + ((c - 0xD800) << 10) + (wide[++i] - 0xDC00);
        }
        points.push_back(c < 0x80 ? static_cast<std::uint32_t>(AsciiLower(static_cast<char>(c))) : c);
    }

    constexpr std::uint32_t kBase = 36, kTMin = 1, kTMax = 26, kSkew = 38, kDamp = 700;
    auto digit = [](std::uint32_t d) { return static_cast<char>(d < 26 ? 'a' + d : '0' + (d - 26)); };
    auto adapt = [&](std::uint32_t delta, std::uint32_t count, bool first) {
        delta = first ? delta / kDamp : delta / 2;
        delta += delta / count;
        std::uint32_t k = 0;
        while (delta > ((kBase - kTMin) * kTMax) / 2) {
            delta /= kBase - kTMin;
            k += kBase;
        }
        return k + (kBase - kTMin + 1) * delta / (delta + kSkew);
    };

    std::string out;
    for (const std::uint32_t c : points) {
        if (c < 0x80) out += static_cast<char>(c);
    }
    const std::uint32_t basic = static_cast<std::uint32_t>(out.size());
    std::uint32_t handled = basic;
    if (basic > 0) out += '-';
    std::uint32_t n = 0x80, delta = 0, bias = 72;
    while (handled < points.size()) {
        std::uint32_t next = UINT32_MAX;
        for (const std::uint32_t c : points) {
            if (c >= n && c < next) next = c;
        }
        if ((next - n) > (UINT32_MAX - delta) / (handled + 1)) return std::nullopt;
        delta += (next - n) * (handled + 1);
        n = next;
        for (const std::uint32_t c : points) {
            if (c < n && ++delta == 0) return std::nullopt;
            if (c != n) continue;
            std::uint32_t q = delta;
            for (std::uint32_t k = kBase;; k += kBase) {
                const std::uint32_t t = k <= bias ? kTMin : k >= bias + kTMax ? kTMax : k - bias;
                if (q < t) break;
                out += digit(t + (q - t) % (kBase - t));
                q = (q - t) / (kBase - t);
            }
            out += digit(q);
            bias = adapt(delta, handled + 1, handled == basic);
            delta = 0;
            ++handled;
        }
        ++delta;
        ++n;
    }
    if (out.size() + 4 > kMaxLabel) return std::nullopt;  // with its "xn--"
    return out;
}

std::optional<std::string> SiteHost(std::string_view url) {
    // scheme "://" authority: anything else (about:blank, javascript:...,
    // mailto:) has no host of its own.
    const std::size_t sep = url.find("://");
    if (sep == std::string_view::npos || sep == 0 || !IsAlpha(url[0])) return std::nullopt;
    const std::string_view scheme = url.substr(0, sep);
    for (const char c : scheme) {
        if (!IsAlpha(c) && !IsDigit(c) && c != '+' && c != '-' && c != '.') return std::nullopt;
    }
    // A file's address names a share or nothing, never a site.
    if (AsciiLower(scheme) == "file") return std::nullopt;

    std::string_view authority = url.substr(sep + 3);
    // The browser reads a backslash in a web address as a slash.
    authority = authority.substr(0, std::min(authority.find_first_of("/?#\\"), authority.size()));
    if (const std::size_t at = authority.rfind('@'); at != std::string_view::npos) {
        authority = authority.substr(at + 1);
    }

    std::string_view host = authority;
    std::string_view port;
    if (!authority.empty() && authority.front() == '[') {
        const std::size_t close = authority.find(']');
        if (close == std::string_view::npos) return std::nullopt;
        host = authority.substr(0, close + 1);
        const std::string_view inside = host.substr(1, host.size() - 2);
        if (inside.empty() || inside.find_first_not_of("0123456789abcdefABCDEF:.") != std::string_view::npos) {
            return std::nullopt;
        }
        const std::string_view rest = authority.substr(close + 1);
        if (!rest.empty() && rest.front() != ':') return std::nullopt;
        if (!rest.empty()) port = rest.substr(1);
    } else if (const std::size_t colon = authority.rfind(':'); colon != std::string_view::npos) {
        host = authority.substr(0, colon);
        port = authority.substr(colon + 1);
    }
    if (host.empty() || !std::all_of(port.begin(), port.end(), IsDigit)) return std::nullopt;
    if (host.front() == '[') return AsciiLower(host);

    // "example.com." is "example.com".
    while (!host.empty() && host.back() == '.') host.remove_suffix(1);
    if (host.empty()) return std::nullopt;
    const auto ascii = AsciiHost(host);
    if (!ascii || !PlainHostName(*ascii)) return std::nullopt;
    return ascii;
}

}  // namespace zemla

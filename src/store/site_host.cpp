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

// A capital's small letter, as IDNA maps a name before encoding it: the
// scripts whose capitals and small letters pair by a fixed distance or as
// neighbours. "İ" becomes "i" with its dot above, two code points.
void FoldCapital(char32_t c, std::u32string& out) {
    auto pairs = [c](char32_t first, char32_t last, bool capitalsEven) {
        return c >= first && c <= last && ((c & 1) == 0) == capitalsEven;
    };
    if (c >= U'A' && c <= U'Z') c += 0x20;
    else if ((c >= 0xC0 && c <= 0xDE && c != 0xD7)) c += 0x20;
    else if (c == 0x130) { out += U'i'; c = 0x307; }
    else if (c == 0x178) c = 0xFF;
    else if (pairs(0x100, 0x137, true) || pairs(0x14A, 0x177, true)) c += 1;
    else if (pairs(0x139, 0x148, false) || pairs(0x179, 0x17E, false)) c += 1;
    else if (c == 0x386) c = 0x3AC;
    else if (c >= 0x388 && c <= 0x38A) c += 0x25;
    else if (c == 0x38C) c = 0x3CC;
    else if (c == 0x38E || c == 0x38F) c += 0x3F;
    else if (c >= 0x391 && c <= 0x3AB && c != 0x3A2) c += 0x20;
    else if (c >= 0x400 && c <= 0x40F) c += 0x50;
    else if (c >= 0x410 && c <= 0x42F) c += 0x20;
    else if (pairs(0x460, 0x481, true) || pairs(0x48A, 0x4BF, true) || pairs(0x4D0, 0x52F, true)) c += 1;
    else if (c == 0x4C0) c = 0x4CF;
    else if (pairs(0x4C1, 0x4CE, false)) c += 1;
    else if (c >= 0x531 && c <= 0x556) c += 0x30;
    else if (c >= 0x10A0 && c <= 0x10C5) c += 0x1C60;  // Georgian capitals to Mkhedruli's small letters
    else if (pairs(0x1E00, 0x1E95, true) || pairs(0x1EA0, 0x1EFF, true)) c += 1;
    else if (c == 0x1E9E) { out += U"s"; c = U's'; }  // the capital sharp s maps to "ss"
    else if (c >= 0xFF21 && c <= 0xFF3A) c -= 0xFF21 - U'a';  // full-width letters are ASCII to IDNA
    else if (c >= 0xFF41 && c <= 0xFF5A) c -= 0xFF41 - U'a';
    out += c;
}

// The host with its capitals folded; itself when it is not valid UTF-8.
std::string FoldHost(std::string_view host) {
    if (std::all_of(host.begin(), host.end(), [](char c) { return (c & 0x80) == 0; })) return AsciiLower(host);
    const std::u16string wide = Utf8ToUtf16(host);
    if (Utf16ToUtf8(wide) != host) return std::string(host);
    std::u32string folded;
    for (std::size_t i = 0; i < wide.size(); ++i) {
        char32_t c = wide[i];
        if (c >= 0xD800 && c <= 0xDBFF && i + 1 < wide.size()) c = 0x10000 + ((c - 0xD800) << 10) + (wide[++i] - 0xDC00);
        FoldCapital(c, folded);
    }
    std::u16string back;
    for (const char32_t c : folded) {
        if (c >= 0x10000) {
            back += static_cast<char16_t>(0xD800 + ((c - 0x10000) >> 10));
            back += static_cast<char16_t>(0xDC00 + ((c - 0x10000) & 0x3FF));
        } else {
            back += static_cast<char16_t>(c);
        }
    }
    return Utf16ToUtf8(back);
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
    // Bounded before folding: the fold never shortens a name past what DNS takes.
    if (CodePoints(host) > kMaxHost) return std::nullopt;
    const auto ascii = AsciiHost(FoldHost(host));
    if (!ascii || !PlainHostName(*ascii)) return std::nullopt;
    return ascii;
}

}  // namespace zemla

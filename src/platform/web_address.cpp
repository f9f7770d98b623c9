#include "platform/web_address.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <optional>
#include <vector>

#include "platform/text.h"

namespace zemla {
namespace {

// The next code point of well-formed UTF-8, or nothing for ill-formed input.
std::optional<char32_t> NextCodePoint(std::string_view text, std::size_t& at) {
    const auto byte = [&](std::size_t i) { return static_cast<std::uint8_t>(text[i]); };
    const std::uint8_t lead = byte(at);
    std::size_t length = 0;
    char32_t cp = 0;
    char32_t least = 0;
    if (lead < 0x80) {
        ++at;
        return lead;
    } else if ((lead & 0xE0) == 0xC0) {
        length = 2, cp = lead & 0x1F, least = 0x80;
    } else if ((lead & 0xF0) == 0xE0) {
        length = 3, cp = lead & 0x0F, least = 0x800;
    } else if ((lead & 0xF8) == 0xF0) {
        length = 4, cp = lead & 0x07, least = 0x10000;
    } else {
        return std::nullopt;
    }
    if (text.size() - at < length) return std::nullopt;
    for (std::size_t i = 1; i < length; ++i) {
        if ((byte(at + i) & 0xC0) != 0x80) return std::nullopt;
        cp = (cp << 6) | (byte(at + i) & 0x3F);
    }
    if (cp < least || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return std::nullopt;
    at += length;
    return cp;
}

// Control characters (C0, DEL, C1), Unicode's white space and the invisible
// marks that change how text around them reads.
bool IsForbidden(char32_t c) {
    if (c <= 0x20 || (c >= 0x7F && c <= 0xA0)) return true;
    if (c == '"' || c == '\'' || c == '`') return true;
    switch (c) {
        case 0x1680: case 0x180E: case 0x2028: case 0x2029: case 0x202F: case 0x205F:
        case 0x3000: case 0xFEFF: case 0x200B: case 0x200C: case 0x200D: case 0x2060:
            return true;
        default: break;
    }
    if (c >= 0x2000 && c <= 0x200A) return true;  // the typographic spaces
    if (c >= 0x202A && c <= 0x202E) return true;  // bidirectional embeddings
    if (c >= 0x2066 && c <= 0x2069) return true;  // bidirectional isolates
    return false;
}

bool IsHexDigit(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }
int HexValue(char c) { return c <= '9' ? c - '0' : (c | 0x20) - 'a' + 10; }

// The address with its escapes undone, for what they would hide.
std::string Unescaped(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '%' && i + 2 < text.size() && IsHexDigit(text[i + 1]) && IsHexDigit(text[i + 2])) {
            out += static_cast<char>(HexValue(text[i + 1]) * 16 + HexValue(text[i + 2]));
            i += 2;
        } else {
            out += text[i];
        }
    }
    return out;
}

// A control or an invisible mark once escapes are undone: a space or a
// quote escaped is ordinary in an address, these are not.
bool HidesAControl(std::string_view unescaped) {
    for (std::size_t at = 0; at < unescaped.size();) {
        const std::size_t here = at;
        const auto c = NextCodePoint(unescaped, at);
        if (!c) {
            // Escaped bytes that are no UTF-8: only the single-byte controls count.
            const auto byte = static_cast<std::uint8_t>(unescaped[here]);
            if (byte < 0x20 || byte == 0x7F) return true;
            at = here + 1;
            continue;
        }
        if (*c == ' ' || *c == '"' || *c == '\'' || *c == '`' || *c == 0xA0) continue;
        if (IsForbidden(*c)) return true;
    }
    return false;
}

// An IPv4 address as a browser reads a host whose last label is a number:
// one to four parts, each decimal, octal (leading 0) or hex (0x).
std::optional<std::uint32_t> Ipv4(std::string_view host) {
    if (!host.empty() && host.back() == '.') host.remove_suffix(1);
    std::vector<std::uint64_t> parts;
    std::size_t from = 0;
    while (from <= host.size()) {
        const std::size_t dot = std::min(host.find('.', from), host.size());
        std::string_view part = host.substr(from, dot - from);
        if (part.empty() || parts.size() == 4) return std::nullopt;
        int base = 10;
        if (part.size() >= 2 && part[0] == '0' && (part[1] == 'x' || part[1] == 'X')) {
            base = 16;
            part.remove_prefix(2);
        } else if (part.size() >= 2 && part[0] == '0') {
            base = 8;
            part.remove_prefix(1);
        }
        std::uint64_t value = 0;
        for (const char c : part) {
            const int digit = IsHexDigit(c) ? HexValue(c) : 99;
            if (digit >= base) return std::nullopt;
            value = value * static_cast<std::uint64_t>(base) + static_cast<std::uint64_t>(digit);
            if (value > 0xFFFFFFFFu) return std::nullopt;
        }
        parts.push_back(value);
        from = dot + 1;
    }
    std::uint64_t address = 0;
    for (std::size_t i = 0; i + 1 < parts.size(); ++i) {
        if (parts[i] > 255) return std::nullopt;
        address = address << 8 | parts[i];
    }
    const std::size_t rest = 4 - (parts.size() - 1);
    if (parts.back() >> (8 * rest)) return std::nullopt;
    return static_cast<std::uint32_t>(address << (8 * rest) | parts.back());
}

bool LastLabelIsANumber(std::string_view host) {
    if (!host.empty() && host.back() == '.') host.remove_suffix(1);
    const std::size_t dot = host.rfind('.');
    std::string_view last = dot == std::string_view::npos ? host : host.substr(dot + 1);
    if (last.size() >= 2 && last[0] == '0' && (last[1] == 'x' || last[1] == 'X')) {
        last.remove_prefix(2);
        return std::all_of(last.begin(), last.end(), IsHexDigit);
    }
    return !last.empty() && std::all_of(last.begin(), last.end(), [](char c) { return c >= '0' && c <= '9'; });
}

bool LocalIpv4(std::uint32_t a) {
    const auto in = [a](std::uint32_t net, int bits) { return (a >> (32 - bits)) == (net >> (32 - bits)); };
    return in(0x00000000, 8) || in(0x7F000000, 8) || in(0x0A000000, 8) || in(0xAC100000, 12) ||
           in(0xC0A80000, 16) || in(0xA9FE0000, 16) || in(0x64400000, 10);
}

// An IPv6 literal's sixteen octets; nothing when it is not one.
std::optional<std::array<std::uint8_t, 16>> Ipv6(std::string_view text) {
    std::array<std::uint16_t, 8> groups{};
    int count = 0;
    int gap = -1;
    std::size_t i = 0;
    if (text.starts_with("::")) {
        gap = 0;
        i = 2;
        if (text.size() == 2) return std::array<std::uint8_t, 16>{};
    }
    while (i < text.size()) {
        if (count == 8) return std::nullopt;
        // An IPv4 tail in dotted form.
        const std::size_t end = std::min(text.find(':', i), text.size());
        const std::string_view piece = text.substr(i, end - i);
        if (piece.find('.') != std::string_view::npos) {
            if (end != text.size() || count > 6) return std::nullopt;
            const auto v4 = Ipv4(piece);
            if (!v4 || std::count(piece.begin(), piece.end(), '.') != 3) return std::nullopt;
            groups[static_cast<std::size_t>(count++)] = static_cast<std::uint16_t>(*v4 >> 16);
            groups[static_cast<std::size_t>(count++)] = static_cast<std::uint16_t>(*v4 & 0xFFFF);
            i = end;
            break;
        }
        if (piece.empty() || piece.size() > 4 || !std::all_of(piece.begin(), piece.end(), IsHexDigit)) {
            return std::nullopt;
        }
        std::uint16_t value = 0;
        for (const char c : piece) value = static_cast<std::uint16_t>(value * 16 + HexValue(c));
        groups[static_cast<std::size_t>(count++)] = value;
        i = end;
        if (i == text.size()) break;
        ++i;  // the colon
        if (i < text.size() && text[i] == ':') {
            if (gap >= 0) return std::nullopt;
            gap = count;
            ++i;
        } else if (i == text.size()) {
            return std::nullopt;  // a lone colon at the end
        }
    }
    if (gap < 0 && count != 8) return std::nullopt;
    if (gap >= 0 && count == 8) return std::nullopt;
    std::array<std::uint16_t, 8> full{};
    if (gap >= 0) {
        const int tail = count - gap;
        for (int k = 0; k < gap; ++k) full[static_cast<std::size_t>(k)] = groups[static_cast<std::size_t>(k)];
        for (int k = 0; k < tail; ++k) {
            full[static_cast<std::size_t>(8 - tail + k)] = groups[static_cast<std::size_t>(gap + k)];
        }
    } else {
        full = groups;
    }
    std::array<std::uint8_t, 16> bytes{};
    for (std::size_t k = 0; k < 8; ++k) {
        bytes[2 * k] = static_cast<std::uint8_t>(full[k] >> 8);
        bytes[2 * k + 1] = static_cast<std::uint8_t>(full[k] & 0xFF);
    }
    return bytes;
}

bool LocalIpv6(const std::array<std::uint8_t, 16>& b) {
    const bool zeroTo10 = std::all_of(b.begin(), b.begin() + 10, [](std::uint8_t x) { return x == 0; });
    if (zeroTo10 && b[10] == 0 && b[11] == 0) {
        // :: and ::1, and the old IPv4-compatible form.
        const std::uint32_t v4 = static_cast<std::uint32_t>(b[12]) << 24 | b[13] << 16 | b[14] << 8 | b[15];
        return v4 <= 1 || LocalIpv4(v4);
    }
    if (zeroTo10 && b[10] == 0xFF && b[11] == 0xFF) {  // an IPv4 address mapped
        return LocalIpv4(static_cast<std::uint32_t>(b[12]) << 24 | b[13] << 16 | b[14] << 8 | b[15]);
    }
    if ((b[0] & 0xFE) == 0xFC) return true;                   // unique local
    if (b[0] == 0xFE && (b[1] & 0xC0) == 0x80) return true;   // link-local
    if (b[0] == 0xFE && (b[1] & 0xC0) == 0xC0) return true;   // site-local, as it was
    return false;
}

enum class Script { None, Latin, Greek, Cyrillic, Armenian, Other };

Script ScriptOf(char32_t c) {
    if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z')) return Script::Latin;
    if (c < 0x80) return Script::None;  // digits, '-'
    if ((c >= 0xC0 && c <= 0x24F && c != 0xD7 && c != 0xF7) || (c >= 0x1E00 && c <= 0x1EFF)) return Script::Latin;
    if (c >= 0x370 && c <= 0x3FF) return Script::Greek;
    if (c >= 0x1F00 && c <= 0x1FFF) return Script::Greek;
    if (c >= 0x400 && c <= 0x52F) return Script::Cyrillic;
    if (c >= 0x531 && c <= 0x58F) return Script::Armenian;
    if (c >= 0x300 && c <= 0x36F) return Script::None;  // combining marks go with their letter
    return Script::Other;
}

// Whether a label mixes the scripts whose letters look alike (Latin,
// Greek, Cyrillic, Armenian), as "p\xD0\xB0ypal" with a Cyrillic "a" does. A
// script of its own beside Latin letters (Chinese with "www", say) is no
// look-alike.
bool MixesScripts(std::string_view host) {
    std::size_t start = 0;
    while (start <= host.size()) {
        const std::size_t dot = std::min(host.find('.', start), host.size());
        const std::string_view label = host.substr(start, dot - start);
        Script seen = Script::None;
        for (std::size_t at = 0; at < label.size();) {
            const auto c = NextCodePoint(label, at);
            if (!c) return false;
            const Script s = ScriptOf(*c);
            if (s == Script::None || s == Script::Other) continue;
            if (seen == Script::None) seen = s;
            if (s != seen) return true;
        }
        start = dot + 1;
    }
    return false;
}

bool StartsWithNoCase(std::string_view text, std::string_view prefix) {
    if (text.size() < prefix.size()) return false;
    return EqualsAsciiNoCase(text.substr(0, prefix.size()), prefix);
}

// A host with each label that is not ASCII in its "xn--" form, as the user
// may compare it with the site they expect; as it is when it does not encode.
std::string PunycodeHost(std::string_view host) {
    std::string out;
    std::size_t start = 0;
    while (start <= host.size()) {
        const std::size_t dot = std::min(host.find('.', start), host.size());
        const std::string_view label = host.substr(start, dot - start);
        const bool ascii = std::all_of(label.begin(), label.end(), [](char c) { return (c & 0x80) == 0; });
        if (ascii) {
            out += label;
        } else if (const auto encoded = Punycode(label)) {
            out += "xn--" + *encoded;
        } else {
            return std::string(host);
        }
        if (dot < host.size()) out += '.';
        start = dot + 1;
    }
    return out;
}

std::string LocalProblem(std::string_view host) {
    return "The address leads to this computer or the local network (" + std::string(host) +
           "), where a page may not send you unasked.";
}

}  // namespace

std::string WebAddressProblem(std::string_view address) {
    if (address.empty()) return "The address is not known.";
    std::size_t units = 0;
    for (std::size_t at = 0; at < address.size();) {
        const auto c = NextCodePoint(address, at);
        if (!c) return "The address is not valid text.";
        if (IsForbidden(*c)) return "The address holds a quote, a space or a control character.";
        units += *c >= 0x10000 ? 2 : 1;
    }
    if (units > kMaxWebAddress) return "The address is longer than 2,083 characters.";
    std::string_view rest;
    if (StartsWithNoCase(address, "http://")) {
        rest = address.substr(7);
    } else if (StartsWithNoCase(address, "https://")) {
        rest = address.substr(8);
    } else {
        return "Only web addresses (http or https) are opened.";
    }
    // "http:///x" and "http://?x" name no host: a browser would read them
    // against something else.
    if (rest.empty() || rest.front() == '/' || rest.front() == '\\' || rest.front() == '?' ||
        rest.front() == '#') {
        return "The address names no web site.";
    }
    if (HidesAControl(Unescaped(address))) return "The address hides a control character in its escapes.";

    // The site it leads to, as a browser reads it.
    const std::string_view authority = rest.substr(0, std::min(rest.find_first_of("/?#\\"), rest.size()));
    if (authority.find('@') != std::string_view::npos) {
        return "The address holds a user name or password, which can hide the site it leads to.";
    }
    std::string_view host = authority;
    if (!host.empty() && host.front() == '[') {
        const std::size_t close = host.find(']');
        if (close == std::string_view::npos) return "The address names no web site.";
        host = host.substr(0, close + 1);
        const auto v6 = Ipv6(host.substr(1, host.size() - 2));
        if (!v6) return "The address names no web site.";
        if (LocalIpv6(*v6)) return LocalProblem(host);
        return {};
    }
    if (const std::size_t colon = host.rfind(':'); colon != std::string_view::npos) host = host.substr(0, colon);
    if (host.empty()) return "The address names no web site.";
    if (host.find('%') != std::string_view::npos) return "The address writes its site's name in escapes.";
    const std::string name = AsciiLower(host);
    if (LastLabelIsANumber(name)) {
        const auto v4 = Ipv4(name);
        if (!v4) return "The address names no web site.";
        if (LocalIpv4(*v4)) return LocalProblem(host);
        return {};
    }
    std::string_view bare = name;
    while (!bare.empty() && bare.back() == '.') bare.remove_suffix(1);
    if (bare.find('.') == std::string_view::npos || bare.ends_with(".localhost") || bare.ends_with(".local")) {
        return LocalProblem(PunycodeHost(bare));
    }
    if (MixesScripts(bare)) {
        return "The address's site name mixes alphabets whose letters look alike (" + PunycodeHost(bare) +
               "), as look-alikes of known sites do.";
    }
    return {};
}

}  // namespace zemla

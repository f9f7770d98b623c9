#include "platform/web_address.h"

#include <cstdint>
#include <optional>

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

bool StartsWithNoCase(std::string_view text, std::string_view prefix) {
    if (text.size() < prefix.size()) return false;
    return EqualsAsciiNoCase(text.substr(0, prefix.size()), prefix);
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
    return {};
}

}  // namespace zemla

#include "platform/text.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdint>
#include <cstdlib>
#include <vector>

namespace zemla {

std::u16string Utf8ToUtf16(std::string_view text) {
    // RFC 3629, with one U+FFFD for each maximal ill-formed subpart (the
    // Unicode practice): a bad byte never takes a good one with it, and no
    // surrogate or overlong form gets through.
    std::u16string out;
    out.reserve(text.size());
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
    for (std::size_t i = 0; i < text.size();) {
        const unsigned char b0 = byte(i);
        if (b0 < 0x80) {
            out.push_back(b0);
            ++i;
            continue;
        }
        std::size_t need = 0;
        unsigned char low = 0x80, high = 0xBF;  // the range of the second byte
        char32_t cp = 0;
        if (b0 >= 0xC2 && b0 <= 0xDF) {
            need = 1;
            cp = b0 & 0x1Fu;
        } else if (b0 >= 0xE0 && b0 <= 0xEF) {
            need = 2;
            cp = b0 & 0x0Fu;
            if (b0 == 0xE0) low = 0xA0;   // no overlong forms
            if (b0 == 0xED) high = 0x9F;  // no surrogates
        } else if (b0 >= 0xF0 && b0 <= 0xF4) {
            need = 3;
            cp = b0 & 0x07u;
            if (b0 == 0xF0) low = 0x90;   // no overlong forms
            if (b0 == 0xF4) high = 0x8F;  // nothing past U+10FFFF
        } else {
            out.push_back(0xFFFD);
            ++i;
            continue;
        }
        std::size_t got = 1;
        for (; got <= need && i + got < text.size(); ++got) {
            const unsigned char b = byte(i + got);
            const unsigned char lo = got == 1 ? low : 0x80;
            const unsigned char hi = got == 1 ? high : 0xBF;
            if (b < lo || b > hi) break;
            cp = (cp << 6) | (b & 0x3Fu);
        }
        i += got;
        if (got <= need) {
            out.push_back(0xFFFD);
            continue;
        }
        if (cp >= 0x10000) {
            cp -= 0x10000;
            out.push_back(static_cast<char16_t>(0xD800 + (cp >> 10)));
            out.push_back(static_cast<char16_t>(0xDC00 + (cp & 0x3FF)));
        } else {
            out.push_back(static_cast<char16_t>(cp));
        }
    }
    return out;
}

std::string Utf16ToUtf8(std::u16string_view text) {
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        char32_t cp = text[i];
        if (cp >= 0xD800 && cp < 0xDC00 && i + 1 < text.size() && text[i + 1] >= 0xDC00 &&
            text[i + 1] < 0xE000) {
            cp = 0x10000 + ((cp - 0xD800) << 10) + (text[i + 1] - 0xDC00);
            ++i;
        } else if (cp >= 0xD800 && cp < 0xE000) {
            cp = 0xFFFD;
        }
        if (cp < 0x80) {
            out.push_back(static_cast<char>(cp));
        } else if (cp < 0x800) {
            out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
            out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
        } else if (cp < 0x10000) {
            out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
            out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
        } else {
            out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
            out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
        }
    }
    return out;
}

std::u16string AsciiUpper(std::u16string_view text) {
    std::u16string out(text);
    for (auto& c : out) {
        if (c >= u'a' && c <= u'z') c = static_cast<char16_t>(c - u'a' + u'A');
    }
    return out;
}

std::string AsciiLower(std::string_view text) {
    std::string out(text);
    for (char& c : out) c = AsciiLower(c);
    return out;
}

bool EqualsAsciiNoCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (AsciiLower(a[i]) != AsciiLower(b[i])) return false;
    }
    return true;
}

double LeadingNumber(std::string_view text) {
    std::string compact;
    for (char c : text) {
        if (c != ' ' && c != '\t' && c != '\n' && c != '\r') compact.push_back(c);
    }
    // Keep only the longest prefix shaped like a number, so that strtod does
    // not read hexadecimal, "inf" or "nan".
    size_t n = 0;
    if (n < compact.size() && (compact[n] == '+' || compact[n] == '-')) ++n;
    const size_t digitsStart = n;
    while (n < compact.size() && compact[n] >= '0' && compact[n] <= '9') ++n;
    size_t mantissaDigits = n - digitsStart;
    if (n < compact.size() && compact[n] == '.') {
        const size_t fracStart = ++n;
        while (n < compact.size() && compact[n] >= '0' && compact[n] <= '9') ++n;
        mantissaDigits += n - fracStart;
    }
    if (mantissaDigits == 0) return 0.0;
    if (n < compact.size() && (compact[n] == 'e' || compact[n] == 'E')) {
        size_t e = n + 1;
        if (e < compact.size() && (compact[e] == '+' || compact[e] == '-')) ++e;
        const size_t expDigits = e;
        while (e < compact.size() && compact[e] >= '0' && compact[e] <= '9') ++e;
        if (e > expDigits) n = e;
    }
    const std::string number = compact.substr(0, n);
    const double value = std::strtod(number.c_str(), nullptr);
    return std::isfinite(value) ? value : 0.0;
}

std::string FormatNumber(double value) {
    if (value == 0 || !std::isfinite(value)) return "0";  // no "-0"
    // Whole numbers as plain digits, however large: a count of 100000 is
    // "100000", never "1e+05".
    if (value == std::trunc(value) && std::fabs(value) < 9.2e18) {
        return std::to_string(static_cast<long long>(value));
    }
    // Anything else in its shortest plain form: the fewest decimals that
    // read back as the same value (printf's conversion is exact; the
    // library's shortest-form tables would more than double the program).
    char buf[400];
    for (int decimals = 0; decimals < 340; ++decimals) {
        std::snprintf(buf, sizeof buf, "%.*f", decimals, value);
        if (std::strtod(buf, nullptr) == value) break;
    }
    return buf;
}

namespace {

// Code points in UTF-8 text, counted by their lead octets.
std::size_t PunycodePoints(std::string_view utf8) {
    return static_cast<std::size_t>(
        std::count_if(utf8.begin(), utf8.end(), [](char c) { return (c & 0xC0) != 0x80; }));
}

constexpr std::size_t kLongestLabel = 63;  // DNS's bound, in octets

}  // namespace

std::optional<std::string> Punycode(std::string_view utf8Label) {
    // The work grows with length times distinct code points: a label that
    // cannot fit DNS's 63 octets is refused before it starts.
    if (PunycodePoints(utf8Label) > kLongestLabel) return std::nullopt;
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
    if (out.size() + 4 > kLongestLabel) return std::nullopt;  // with its "xn--"
    return out;
}

}  // namespace zemla

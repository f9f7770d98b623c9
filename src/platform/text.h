#pragma once
// Text helpers shared by the portable core: UTF-8 inside, UTF-16 at the
// Windows boundary.
#include <optional>
#include <string>
#include <string_view>

namespace zemla {

// Ill-formed input becomes U+FFFD, one for each maximal ill-formed subpart.
std::u16string Utf8ToUtf16(std::string_view text);
std::string Utf16ToUtf8(std::u16string_view text);

// Upper-cases ASCII letters only; enough for the names this program builds.
std::u16string AsciiUpper(std::u16string_view text);
// Lower-cases ASCII letters only, as schemes, hosts and registry names of
// this program compare.
inline char AsciiLower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }
std::string AsciiLower(std::string_view text);
bool EqualsAsciiNoCase(std::string_view a, std::string_view b);

// The value of the number a text begins with, the way a count is read back:
// blanks are skipped anywhere, then an optional sign, digits, a fraction and
// an exponent. A text that does not begin with a number reads as 0.
double LeadingNumber(std::string_view text);

// Shortest decimal form of a number, always in plain digits: whole numbers
// without a point, never an exponent.
std::string FormatNumber(double value);

// One label in its Punycode form (RFC 3492), without the "xn--" prefix;
// nothing when the label is not valid UTF-8 or would not fit DNS's 63
// octets with its prefix.
std::optional<std::string> Punycode(std::string_view utf8Label);

}  // namespace zemla

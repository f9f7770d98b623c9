/*
 * Decodes one Punycode label into its code points, and gives nothing the moment any step would
 * overflow 32 bits or produce a value that is not a valid code point. Code points before the last
 * '-' are copied as they stand. Each later run of digits is read as one variable-length integer
 * that moves the insertion state (`n`, `i`) forward, after which `bias` is re-adapted for the next
 * run.
 */
#pragma once
// An RFC 3492 decoder of the tests' own (section 6.2, written from the RFC's
// pseudocode), to check the program's encoder against: nothing for input
// that is not a valid encoding.
#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

namespace zemla::fuzz {

inline std::optional<std::vector<std::uint32_t>> PunycodeDecode(std::string_view input) {
    constexpr std::uint32_t base = 36, tmin = 1, tmax = 26, skew = 38, damp = 700;
    constexpr std::uint32_t maxint = UINT32_MAX;
    // Scales delta down (by damp on the first run, otherwise by half) and then counts base steps.
    // Example: delta 1000, numpoints 2, not first gives 500, then 750; 750 > 455, so delta becomes
    // 21 and k becomes 36; the result is 36 + 756/59 = 48.
    auto adapt = [](std::uint32_t delta, std::uint32_t numpoints, bool firsttime) {
        delta = firsttime ? delta / damp : delta / 2;
        delta += delta / numpoints;
        std::uint32_t k = 0;
        while (delta > ((base - tmin) * tmax) / 2) {
            delta /= base - tmin;
            k += base;
        }
        return k + (((base - tmin + 1) * delta) / (delta + skew));
    };
    auto digitValue = [](char c) -> std::optional<std::uint32_t> {
        if (c >= 'a' && c <= 'z') return static_cast<std::uint32_t>(c - 'a');
        if (c >= 'A' && c <= 'Z') return static_cast<std::uint32_t>(c - 'A');
        if (c >= '0' && c <= '9') return static_cast<std::uint32_t>(c - '0' + 26);
        return std::nullopt;
    };

    std::uint32_t n = 0x80, i = 0, bias = 72;
    std::vector<std::uint32_t> output;
    // With no '-', every character is a digit and nothing is copied.
    const std::size_t delimiter = input.rfind('-');
    std::size_t in = 0;
    if (delimiter != std::string_view::npos) {
        for (std::size_t j = 0; j < delimiter; ++j) {
            if (static_cast<unsigned char>(input[j]) >= 0x80) return std::nullopt;
            output.push_back(static_cast<unsigned char>(input[j]));
        }
        in = delimiter + 1;
    }
    while (in < input.size()) {
        const std::uint32_t oldi = i;
        std::uint32_t w = 1;
        for (std::uint32_t k = base;; k += base) {
            if (in >= input.size()) return std::nullopt;
            const auto digit = digitValue(input[in++]);
            if (!digit) return std::nullopt;
            // Checked before adding, so i + digit*w never wraps.
            if (*digit > (maxint - i) / w) return std::nullopt;
            i += *digit * w;
            // The threshold is k - bias, clamped into 1..26.
            const std::uint32_t t = k <= bias ? tmin : k >= bias + tmax ? tmax : k - bias;
            if (*digit < t) break;
            if (w > maxint / (base - t)) return std::nullopt;
            w *= base - t;
        }
        const std::uint32_t count = static_cast<std::uint32_t>(output.size()) + 1;
        bias = adapt(i - oldi, count, oldi == 0);
        if (i / count > maxint - n) return std::nullopt;
        n += i / count;
        i %= count;
        // Rejects values that belong to the copied ASCII part, values past Unicode, and
        // surrogates.
        if (n < 0x80 || n > 0x10FFFF || (n >= 0xD800 && n < 0xE000)) return std::nullopt;
        // After `i %= count`, i is at most output.size(), so the insert position always exists.
        output.insert(output.begin() + i, n);
        ++i;
    }
    return output;
}

}  // namespace zemla::fuzz

#include "platform/com_access.h"

#include <cstdint>

namespace zemla {

bool IsSidText(std::string_view text) {
    if (text.substr(0, 4) != "S-1-") return false;
    text.remove_prefix(4);
    int parts = 0;
    for (;;) {
        // The authority has 48 bits, each sub-authority 32.
        const std::uint64_t limit = parts == 0 ? 0xFFFFFFFFFFFFull : 0xFFFFFFFFull;
        std::size_t digits = 0;
        std::uint64_t value = 0;
        while (digits < text.size() && text[digits] >= '0' && text[digits] <= '9') {
            value = value * 10 + static_cast<unsigned>(text[digits] - '0');
            if (value > limit) return false;
            ++digits;
        }
        if (digits == 0) return false;
        ++parts;
        text.remove_prefix(digits);
        if (text.empty()) break;
        if (text.front() != '-') return false;
        text.remove_prefix(1);
    }
    // The authority, then 1 to 15 sub-authorities.
    return parts >= 2 && parts <= 16;
}

std::string ComAccessSddl(std::string_view userSid) {
    if (!IsSidText(userSid)) return {};
    const std::string user(userSid);
    const auto ace = [](char type, unsigned rights, std::string_view sid) {
        static constexpr char kHex[] = "0123456789abcdef";
        std::string out = "(";
        out += type;
        out += ";;0x";
        out += kHex[rights & 0xF];
        out += ";;;";
        out += sid;
        out += ')';
        return out;
    };
    // COM reads the owner and the group, and wants both set.
    std::string sddl = "O:" + user + "G:" + user + "D:";
    // A denial first: it holds whatever the allowing entries after it say.
    sddl += ace('D', kComAnyCall, kSidNetworkLogon);
    sddl += ace('A', kComLocalCall, user);
    sddl += ace('A', kComLocalCall, kSidSystem);
    sddl += ace('A', kComLocalCall, kSidAllAppPackages);
    // No execute up: callers below low integrity (untrusted) stay out.
    sddl += "S:(ML;;NX;;;";
    sddl += kSidLowIntegrity;
    sddl += ")";
    return sddl;
}

}  // namespace zemla

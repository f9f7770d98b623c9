#pragma once
// The address gate on Windows: the portable rule, then the address as the
// system's own URL parser reads it (CreateUri), which is what a browser will
// act on.
#include <string>
#include <string_view>

namespace zemla::win {

struct CheckedAddress {
    std::string canonical;  // what may be handed on; empty when refused
    std::string problem;    // why not, in the user's words; empty when it may
};

CheckedAddress CheckWebAddress(std::string_view address);

}  // namespace zemla::win

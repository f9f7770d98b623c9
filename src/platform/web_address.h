#pragma once
// The one gate for an address that this program hands to a browser or to the
// shell on its own initiative (a blocked window opened after all). Such an
// address comes from a web page or from the record in the registry, which
// anything running as the user can edit: only a plain web address passes.
#include <cstddef>
#include <string>
#include <string_view>

namespace zemla {

// The longest address browsers take, in UTF-16 code units.
inline constexpr std::size_t kMaxWebAddress = 2083;

// Why `address` may not be opened in a browser; empty when it may. It must
// be an http or https address with a host, at most kMaxWebAddress long, and
// hold no quote, no white space and no control character anywhere (such a
// character can end an argument or hide the address's real end). Windows
// applies the same rule to the address's canonical form as well.
std::string WebAddressProblem(std::string_view address);

}  // namespace zemla

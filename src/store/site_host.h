#pragma once
// The site a page belongs to: the host of its address, the way a site rule
// is keyed. Lower case, without user info and port; an internationalised
// name in its ASCII ("xn--") form; an IPv6 literal with its brackets.
// Addresses without a host of their own (about:, javascript:, file: pages,
// anything unreadable, a label over 63 octets or a name over 253, as in DNS)
// have none, and so only page rules.
#include <optional>
#include <string>
#include <string_view>

#include "platform/text.h"

namespace zemla {

std::optional<std::string> SiteHost(std::string_view url);

}  // namespace zemla

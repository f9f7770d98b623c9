#pragma once
// What the "Policies" window lists: each policy in force with its value and
// where it came from, each pattern under its list, and each pattern that was
// skipped with the reason.
#include <string>
#include <vector>

#include "store/policies.h"

namespace zemla {

struct PolicyRow {
    std::string policy;  // the name the administrator set
    std::string value;
    std::string from;  // "machine" or "user"
    std::string note;  // what it does, or why a pattern was skipped
    bool skipped = false;
};

// In the order of the policy table; a list's patterns in their own order,
// its skipped entries after them.
std::vector<PolicyRow> PolicyRows(const Policies& policies);

inline constexpr std::string_view kNoPolicies = "No policies are set.";
inline constexpr std::string_view kPoliciesIntro =
    "Your organisation set these. They cannot be changed here.";

}  // namespace zemla

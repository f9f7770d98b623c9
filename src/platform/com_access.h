#pragma once
// Who may call into this program's COM objects: the text form (SDDL) of the
// security descriptor the process hands to COM once, at its start.
//
// Browser tabs that call the program's event sinks run as the same user,
// but below it: at low integrity (Protected Mode) or inside an app
// container (Enhanced Protected Mode). Left to its defaults, COM refuses
// both. The descriptor admits exactly:
// - the user's own processes, and the system (COM's own default admits the
//   server's identity and the system),
// - of those, also the ones inside any app container (whose calls must pass
//   the check once for the user and once for the container),
// - down to low integrity (a mandatory label that stops nothing but callers
//   below low);
// and only from this machine: the rights carry no remote execution, and a
// network logon is denied outright.
#include <string>
#include <string_view>

namespace zemla {

// COM_RIGHTS_EXECUTE | COM_RIGHTS_EXECUTE_LOCAL: a local call. COM wants
// every entry of one list in the same form, the older bare "execute" or
// this one.
inline constexpr unsigned kComLocalCall = 0x3;
// The same and remote calls besides, for the denial.
inline constexpr unsigned kComAnyCall = 0x7;

// The well-known SIDs the descriptor names, in their numeric form (every
// system that parses SDDL reads those, where some lack the short aliases).
inline constexpr std::string_view kSidSystem = "S-1-5-18";
inline constexpr std::string_view kSidNetworkLogon = "S-1-5-2";
inline constexpr std::string_view kSidAllAppPackages = "S-1-15-2-1";
inline constexpr std::string_view kSidLowIntegrity = "S-1-16-4096";

// Whether a text is a SID's string form: "S-1-", an authority and at most
// 15 sub-authorities, each a decimal number.
bool IsSidText(std::string_view text);

// The descriptor for a user's SID ("S-1-5-21-…"), owned by that user; empty
// when `userSid` is not a SID's text (nothing is then set, and COM keeps its
// defaults).
std::string ComAccessSddl(std::string_view userSid);

}  // namespace zemla

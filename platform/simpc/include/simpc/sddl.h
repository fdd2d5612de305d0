// Security descriptors in the platform's text form (SDDL), as far as the simulated PC checks them:
// who a discretionary access list lets open an object.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace simpc {

struct Ace {
    bool allow = true;           // false: a deny entry
    std::string trustee;         // a two-letter alias ("SY", "BA", ...) or a SID text ("S-1-5-21-...")
};

// nullopt: the descriptor has no access list at all, which lets everyone in.
using Dacl = std::optional<std::vector<Ace>>;

// The access list of `text`; nullopt when the text is no descriptor the simulated PC reads: owner
// "O:", group "G:", "D:" with its flags and entries "(A;..;..;;;SID)" or "(D;...)", and "S:".
std::optional<Dacl> read_sddl(std::string_view text);

// Whether the running program, an administrator (a member of BA, and so of BU, AU, IU and WD, but
// not SYSTEM), may open an object with this access list. A deny entry for any of its groups wins;
// rights are not told apart.
bool admits_program(const Dacl& dacl);

// Only SYSTEM and the Administrators may open it.
inline constexpr char kAdminsOnlySddl[] = "D:P(A;;GA;;;SY)(A;;GA;;;BA)";

}  // namespace simpc

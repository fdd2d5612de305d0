// The calls a program makes through the platform and the stand-in IO library: counted per name,
// and failed where SIMPC_FAULTS asks (see docs/simulated-pc.md). The layers that dispatch the calls
// make their names known; the fault plan accepts no other name.
#pragma once

#include <map>
#include <string>
#include <string_view>

namespace simpc {

// Makes a call known for the rest of the process; one that cannot fail is only counted.
void add_known_call(std::string_view name, bool canFail);

// Counts a call of `name` and tells whether the fault plan fails this one; a failing call is
// recorded as a fault event. Throws std::logic_error for a name not made known.
bool call_fails(std::string_view name);

// The calls of this boot so far, by name.
const std::map<std::string, unsigned>& call_counts();

struct IoLibraryCall {
    std::string_view name;
    bool canFail;
};

// The IO library's entry points, known to the simulated PC as the card's own interface. The
// library's contract gives a link no result to examine, so no failure of it is injected.
inline constexpr IoLibraryCall kIoLibraryCalls[] = {
    {"LoadNrvIODriver", true},  {"UnloadNrvIODriver", true}, {"fwUpdate", true},
    {"ReadFwVersion", true},    {"ReadSPIflashID", true},    {"ReadBoardVersion", true},
    {"ReadChipVersion", true},  {"FWrestart", true},         {"ReadxhciStatus", true},
    {"ReadDPStatus", true},     {"StartNrvIODriver", true},  {"ReadDownStreamPortState", true},
    {"LinkNrvIODriver", false},
};

}  // namespace simpc

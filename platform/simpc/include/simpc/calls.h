// The calls a program makes through the platform and the stand-in IO library: counted per name,
// failed where SIMPC_FAULTS asks, and the power cut where SIMPC_CUT asks (see
// docs/simulated-pc.md). The layers that dispatch the calls make their names known; the fault plan
// and the cut accept no other name.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "simpc/machine.h"

namespace simpc {

// Makes a call known for the rest of the process; one that cannot fail is only counted.
void add_known_call(std::string_view name, bool canFail);

// Counts a call of `name` and tells whether the fault plan fails this one; a failing call is
// recorded as a fault event. The power is cut here, before the call takes effect, when it is the
// call SIMPC_CUT names. Throws std::logic_error for a name not made known.
bool call_fails(std::string_view name);

// Inside the running call of `name`: how many bytes of its work reach the device before the power
// is cut (SIMPC_CUT=Name#N@K); nullopt when no cut falls inside this call.
std::optional<uint32_t> bytes_before_cut(std::string_view name);
// Cuts the power now, as SIMPC_CUT asked: the call the program is in never returns.
[[noreturn]] void cut_power();

// What carries out the description's intruder actions: the layer that keeps the files open and
// knows the platform's rules registers it once per process. Without one, an action is refused.
using IntruderActor = void (*)(const IntruderDesc& act);
void set_intruder_actor(IntruderActor actor);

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

// The entry point that writes a controller's flash: the one call a cut may fall inside.
inline constexpr std::string_view kFlashWriteCall = "fwUpdate";

}  // namespace simpc

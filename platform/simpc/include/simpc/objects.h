// The machine's named mutexes: created and opened by name, owned by one process at a time, their
// access list checked as the program opens them. A process the description lists may hold one
// from boot ("holds") and let go of it at a time on the clock, or when it ends, which abandons it.
// Names are taken as they stand ("Global\" is part of the name).
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "simpc/sddl.h"

namespace simpc {

struct Opened {
    uint32_t id = 0;             // 0: not opened
    uint32_t error = 0;          // the platform's error code when not opened
    bool existed = false;        // a created one that was there already
};

// A mutex named `name` ("" for one without a name), owned by the program at once when
// `initialOwner` and it is new; an existing one is opened instead, if its access list lets the
// program in. Records an "object" create event.
Opened create_mutex(const std::string& name, const Dacl& dacl, bool initialOwner);
// An existing one; records an "object" open event.
Opened open_mutex(const std::string& name);

enum class Waited { owned, abandoned, timeout };
// Waits until the program owns the mutex, at most `timeoutMs` (unset: without limit); the clock
// moves on by the time waited. Records an "object" wait event. Waiting without limit for one that
// a listed process holds until it ends throws std::logic_error, since the machine would hang.
Waited wait_mutex(uint32_t id, std::optional<uint32_t> timeoutMs);
// False when the program does not own it. Records an "object" release event once it is free.
bool release_mutex(uint32_t id);
// One handle less; the mutex goes with its last handle unless a process still owns it.
void close_object(uint32_t id);

// Forgets every object (at shutdown).
void reset_objects();

}  // namespace simpc

// The stand-in IO library over the simulated PC's card.
#pragma once

#include <cstddef>
#include <cstdint>

#include <nlohmann/json.hpp>

#include "simpc/machine.h"

namespace nrvio {

// Where the calling order stands. The library keeps no state of its own: it follows from this
// boot's earlier calls in the transcript, so every boot of the simulated PC starts afresh.
struct Session {
    bool driverLoaded = false;
    size_t loadCalls = 0;
    simpc::ControllerDesc* linked = nullptr;
};

Session session();
simpc::ControllerDesc* find_controller(uint8_t bus, uint8_t dev, uint8_t func);

// Records the call as an "io" event and returns `result`; `out` lists the bytes written.
int record(const char* call, nlohmann::json args, int result, const uint8_t* out = nullptr, size_t size = 0);

}  // namespace nrvio

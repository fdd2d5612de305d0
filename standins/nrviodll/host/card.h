// The stand-in IO library over the simulated PC's card.
#pragma once

#include <cstddef>
#include <cstdint>

#include <nlohmann/json.hpp>

namespace nrvio {

// The library keeps no state of its own: the calling order and the flash live in the simulated
// PC's card (simpc/card.h), so every boot starts afresh.

// Records the call as an "io" event and returns `result`; `out` lists the bytes written.
int record(const char* call, nlohmann::json args, int result, const uint8_t* out = nullptr, size_t size = 0);

}  // namespace nrvio

// The stand-in IO library over the simulated PC's card.
#pragma once

#include <cstddef>
#include <cstdint>

#include <nlohmann/json.hpp>

#include "simpc/calls.h"

namespace nrvio {

// The library keeps no state of its own: the calling order and the flash live in the simulated
// PC's card (simpc/card.h), so every boot starts afresh.

// Whether there is a card to reach: on the host the simulated PC has made it; on Windows the
// library makes it from the description SIMPC_MACHINE names, and without one there is none.
bool card_ready();

// Records the call as an "io" event and returns `result`; `out` lists the bytes written.
int record(const char* call, nlohmann::json args, int result, const uint8_t* out = nullptr, size_t size = 0);

// An entry point's call: counted, and failed (result 0, nothing done) where the simulated PC's
// fault plan says so or where there is no card.
template <auto Impl, typename... A>
auto dispatch(const char* name, A... args) {
    return !card_ready() || simpc::call_fails(name) ? decltype(Impl(args...)){0} : Impl(args...);
}

namespace impl {
uint8_t LoadNrvIODriver();
uint8_t UnloadNrvIODriver();
int fwUpdate(uint8_t eraseCommand, uint32_t imageSize, uint8_t* image);
int ReadFwVersion(uint8_t selector, uint8_t* buffer15);
int ReadSPIflashID(uint8_t* buffer100);
uint8_t ReadBoardVersion(uint8_t* buffer20);
uint8_t ReadChipVersion(uint8_t* buffer20);
int FWrestart();
uint8_t ReadxhciStatus(uint8_t* buffer20);
uint8_t ReadDPStatus(uint8_t* buffer20);
uint8_t StartNrvIODriver();
uint8_t ReadDownStreamPortState(uint8_t* buffer20);
}  // namespace impl

}  // namespace nrvio

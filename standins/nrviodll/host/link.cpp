// Kept apart so that a variant of the library can be built without this entry point.
#include "card.h"
#include "nrviodll.h"

uint8_t LinkNrvIODriver(uint8_t bus, uint8_t device, uint8_t function) {
    const nrvio::Session now = nrvio::session();
    const bool ok = now.driverLoaded && nrvio::find_controller(bus, device, function) != nullptr;
    return static_cast<uint8_t>(nrvio::record("LinkNrvIODriver", {bus, device, function}, ok ? 1 : 0));
}

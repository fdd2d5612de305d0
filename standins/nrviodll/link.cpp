// Kept apart so that a variant of the library can be built without this entry point.
#include "card.h"
#include "nrviodll.h"
#include "simpc/card.h"

namespace nrvio::impl {
namespace {

uint8_t LinkNrvIODriver(uint8_t bus, uint8_t device, uint8_t function) {
    simpc::CardState& card = simpc::card();
    simpc::ControllerState* controller = card.driver_loaded() ? card.find(bus, device, function) : nullptr;
    card.link(controller);
    return static_cast<uint8_t>(nrvio::record("LinkNrvIODriver", {bus, device, function}, controller ? 1 : 0));
}

}  // namespace
}  // namespace nrvio::impl

uint8_t LinkNrvIODriver(uint8_t bus, uint8_t device, uint8_t function) {
    return nrvio::dispatch<&nrvio::impl::LinkNrvIODriver>("LinkNrvIODriver", bus, device, function);
}

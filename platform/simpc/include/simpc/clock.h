// The machine's clock: virtual in tests, so that waits cost no time but are counted.
#pragma once

#include <cstdint>

namespace simpc {

void sleep_ms(uint32_t ms);        // records a "sleep" event
uint64_t now_ms();
// Time a device of the machine is busy: virtual, it only advances the clock; real, it passes.
void busy_ms(uint32_t ms);                 // virtual: the sum of all sleeps so far; real: time since boot

}  // namespace simpc

/*
 * Keeps the machine's time. With the virtual clock, time is only the sum of the sleeps and busy
 * waits charged so far, so a run takes no real time and repeats exactly. With a real clock, both
 * also block the thread, and now_ms reads the steady clock from the boot.
 */
#include "simpc/clock.h"

#include <chrono>
#include <thread>

#include "internal.h"
#include "simpc/transcript.h"

namespace simpc {
namespace {

struct Clock {
    bool virtualClock = true;
    uint64_t slept = 0;
    std::chrono::steady_clock::time_point start = std::chrono::steady_clock::now();
};

Clock& clock_state() {
    static Clock state;
    return state;
}

}  // namespace

namespace internal {

void start_clock(bool virtualClock) {
    // Each boot restarts the charged total at 0 and the real start at now.
    clock_state() = Clock{virtualClock, 0, std::chrono::steady_clock::now()};
}

}  // namespace internal

void sleep_ms(uint32_t ms) {
    Clock& c = clock_state();
    // Only sleep_ms records an event; busy_ms charges the same time without one.
    record({{"ev", "sleep"}, {"ms", ms}});
    c.slept += ms;
    if (!c.virtualClock) std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

void busy_ms(uint32_t ms) {
    Clock& c = clock_state();
    c.slept += ms;
    if (!c.virtualClock) std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

uint64_t now_ms() {
    const Clock& c = clock_state();
    if (c.virtualClock) return c.slept;
    return static_cast<uint64_t>(
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - c.start).count());
}

}  // namespace simpc

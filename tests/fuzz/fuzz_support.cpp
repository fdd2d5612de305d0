#include "fuzz/fuzz_support.h"

#include <cstdio>
#include <cstdlib>

#include "hostwin/testing.h"
#include "simpc/simpc.h"
#include "simpc/transcript.h"

namespace fuzz {
namespace {

void boot() {
    // A person at a terminal would be asked for every message box.
    if (std::freopen("/dev/null", "r", stdin) == nullptr) check(false, "standard input cannot be closed");
    hostwin::register_resets();
    simpc::Options options;
    options.programName = "velt";
    options.drawDialogs = false;
    simpc::boot_with("{}", options);
}

}  // namespace

MachineRun::MachineRun() {
    if (!simpc::booted()) boot();
}

MachineRun::~MachineRun() {
    simpc::forget_events();
}

void check(bool holds, const char* what) {
    if (holds) return;
    std::fprintf(stderr, "fuzz invariant broken: %s\n", what);
    std::abort();
}

uint8_t Input::byte() {
    if (rest_.empty()) return 0;
    const uint8_t value = rest_.front();
    rest_ = rest_.subspan(1);
    return value;
}

uint32_t Input::dword() {
    uint32_t value = 0;
    for (int shift = 0; shift < 32; shift += 8) value |= static_cast<uint32_t>(byte()) << shift;
    return value;
}

}  // namespace fuzz

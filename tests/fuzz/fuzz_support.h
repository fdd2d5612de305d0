// What the fuzz targets share: a booted simulated PC whose transcript stays small, an input read
// field by field, and the check that turns a broken invariant into a finding.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

namespace fuzz {

// One run of a target on the simulated PC: the default machine is booted on a temporary root for
// the first run and kept for the rest; what a run records is dropped at its end, so that every run
// frees what it took and a leak stands out. Nobody is at the screen: a message box takes its
// default answer.
class MachineRun {
public:
    MachineRun();
    ~MachineRun();
    MachineRun(const MachineRun&) = delete;
    MachineRun& operator=(const MachineRun&) = delete;
};

// Stops the run with `what` on standard error when `holds` is false: libFuzzer keeps the input.
void check(bool holds, const char* what);

// An input taken apart from the front: fixed fields first, the rest as bytes. A field cut short
// reads as zeros.
class Input {
public:
    Input(const uint8_t* data, size_t size) : rest_(data, size) {}

    uint8_t byte();
    uint32_t dword();  // little-endian
    std::span<const uint8_t> rest() const { return rest_; }

private:
    std::span<const uint8_t> rest_;
};

}  // namespace fuzz

// MCFG table bytes, as the platform delivers them, to the ECAM segments kept: never more than the
// bytes hold whole nor more than sixteen, each one the table's own bytes.
#include <cstring>

#include "access/Ecam.h"
#include "fuzz/fuzz_support.h"

namespace {

constexpr size_t kEntriesOffset = 44;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const fuzz::MachineRun machine;
    g_nEcamSegments = kEcamSegmentsMax + 1;
    const EcamSegment* kept = PciEcamKeepSegments(std::span<const BYTE>(data, size));
    fuzz::check(kept == g_aEcamSegments, "the segments are not returned where they are kept");
    const size_t whole = size >= kEntriesOffset ? (size - kEntriesOffset) / sizeof(EcamSegment) : 0;
    fuzz::check(g_nEcamSegments <= kEcamSegmentsMax && g_nEcamSegments <= whole,
                "more segments kept than the table holds whole");
    if (g_nEcamSegments != 0) {
        fuzz::check(std::memcmp(g_aEcamSegments, data + kEntriesOffset, g_nEcamSegments * sizeof(EcamSegment)) == 0,
                    "a kept segment differs from the table's bytes");
    }
    return 0;
}

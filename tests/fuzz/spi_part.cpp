// A JEDEC identity to the flash part: found exactly when a row of the table holds the identity,
// the first such row's part, the fallback part otherwise; the name ends within its field.
#include <algorithm>
#include <cstring>
#include <vector>

#include "discovery/SpiPartTable.h"
#include "fuzz/fuzz_support.h"

namespace {

constexpr size_t kIdBytes = 3;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size != kIdBytes) return -1;
    const fuzz::MachineRun machine;
    const std::vector<BYTE> abId(data, data + size);  // exactly three on the heap
    BYTE bySpiType = 0xEE;
    WORD wSizeKB = 0xEEEE;
    char szName[14];
    std::memset(szName, 'x', sizeof szName);
    BYTE bFound = 0xEE;
    vLookupSpiPart(abId.data(), bySpiType, wSizeKB, szName, bFound);

    const SpiPart* row = std::find_if(std::begin(SpiPartTable), std::end(SpiPartTable), [&](const SpiPart& part) {
        return std::memcmp(part.abJedecId, abId.data(), kIdBytes) == 0;
    });
    const bool listed = row != std::end(SpiPartTable);
    fuzz::check(bFound == (listed ? 1 : 0), "found does not say whether the table lists the identity");
    fuzz::check(std::memchr(szName, 0, sizeof szName) != nullptr, "the name does not end within its field");
    if (listed) {
        fuzz::check(bySpiType == row->bySpiType && wSizeKB == row->wSizeKB && std::strcmp(szName, row->szName) == 0,
                    "the part is not the first row with the identity");
    } else {
        fuzz::check(bySpiType == 0 && wSizeKB == 512 && std::strcmp(szName, "Unknown") == 0,
                    "an unlisted identity does not get the fallback part");
    }
    return 0;
}

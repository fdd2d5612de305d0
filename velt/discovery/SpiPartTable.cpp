/*
 * Looks up a three-byte JEDEC identity in SpiPartTable, first match wins, and copies that part's
 * command set, size and whole 14-byte name into the out-parameters with bFound 1, or the fallback
 * part's with bFound 0.
 */
#include "discovery/SpiPartTable.h"

#include <cstring>

namespace {

constexpr SpiPart kUnknownPart = {{}, 0, 512, "Unknown"};

}  // namespace

void vLookupSpiPart(const BYTE* abJedecId, BYTE& bySpiType, WORD& wSizeKB, char (&szName)[14],
                    BYTE& bFound) {
    const SpiPart* part = &kUnknownPart;
    bFound = 0;
    for (const SpiPart& row : SpiPartTable) {
        if (std::memcmp(row.abJedecId, abJedecId, sizeof row.abJedecId) == 0) {
            part = &row;
            bFound = 1;
            break;
        }
    }
    bySpiType = part->bySpiType;
    wSizeKB = part->wSizeKB;
    std::memcpy(szName, part->szName, sizeof szName);
}

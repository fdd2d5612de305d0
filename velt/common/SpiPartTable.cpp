/*
 * Looks up a JEDEC identity in the part table to get a controller's flash type, size and name, and
 * gives a command set's chip-erase opcode.
 */
#include "common/SpiPartTable.h"

#include <cstring>

namespace spi {
namespace {

const CommandSetErase* pFindCommandSet(BYTE bySpiType) {
    for (const CommandSetErase& entry : kCommandSets) {
        if (entry.set == bySpiType) return &entry;
    }
    return nullptr;
}

}  // namespace

void vLookupSpiPart(const BYTE* abJedecId, BYTE& bySpiType, WORD& wSizeKB, char (&szName)[14], BYTE& bFound) {
    // Starting at kUnknownPart means an identity no row holds, FF FF FF included, still fills type
    // kCommon, 512 KB and "Unknown".
    const SpiPart* part = &kUnknownPart;
    bFound = 0;
    for (const SpiPart& row : SpiPartTable) {
        if (std::memcmp(row.abJedecId, abJedecId, sizeof row.abJedecId) == 0) {
            part = &row;
            bFound = 1;
            break;
        }
    }
    bySpiType = part->set;
    wSizeKB = part->wSizeKB;
    std::memcpy(szName, part->szName, sizeof szName);
}

BYTE byEraseOpcode(BYTE bySpiType) {
    const CommandSetErase* entry = pFindCommandSet(bySpiType);
    return (entry != nullptr ? entry : pFindCommandSet(kCommon))->byEraseOpcode;
}

}  // namespace spi

// The known SPI flash parts, found by their JEDEC identity.
#pragma once

#include "afxwin.h"

struct SpiPart {
    BYTE abJedecId[3];   // manufacturer, memory type, capacity code
    BYTE bySpiType;      // flash command-set index
    WORD wSizeKB;
    char szName[14];
};

constexpr int kSpiPartCount = 80;
extern const SpiPart SpiPartTable[kSpiPartCount];

// The first row whose id matches all three bytes, with bFound 1; otherwise the fallback part
// (command set 0, 512 KiB, "Unknown") with bFound 0.
void vLookupSpiPart(const BYTE* abJedecId, BYTE& bySpiType, WORD& wSizeKB, char (&szName)[14],
                    BYTE& bFound);

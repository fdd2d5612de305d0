// The platform's memory-mapped PCI configuration windows (ECAM), as the ACPI MCFG table lists
// them: read once at start-up and kept for the rest of the run.
#pragma once

#include <span>

#include "afxwin.h"

// One allocation entry, laid out as the MCFG table holds it (little-endian).
struct EcamSegment {
    ULONGLONG ullBaseAddress;
    WORD wSegmentGroup;
    BYTE byStartBus;
    BYTE byEndBus;
    DWORD dwReserved;
};
static_assert(sizeof(EcamSegment) == 16);

constexpr DWORD kEcamSegmentsMax = 16;

extern EcamSegment g_aEcamSegments[kEcamSegmentsMax];
extern DWORD g_nEcamSegments;

// Reads the MCFG table and keeps up to sixteen of its entries. Returns g_aEcamSegments, or null
// when the platform has none (the table and count then stay as they were).
EcamSegment* PciEcamGetEcamBaseAddress();
// Keeps up to sixteen entries of the MCFG table bytes fetched (a table may claim more than it
// delivered). Returns g_aEcamSegments.
EcamSegment* PciEcamKeepSegments(std::span<const BYTE> abTable);

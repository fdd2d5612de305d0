// The SPI flash parts a controller's firmware may sit on, found by their JEDEC identity, and the
// command sets they speak, each with its chip-erase opcode. A new part is one row of SpiPartTable;
// a part of a new command set adds that set here too. The checks at the end hold it together.
#pragma once

#include <cstddef>
#include <iterator>

#include "afxwin.h"

namespace spi {

// A command set by the number the controller's record keeps (bySpiType); each is named after a
// part that speaks it.
enum CommandSet : BYTE {
    kCommon = 0,  // most vendors' parts, and a part that is not in the table
    kPm25LV = 1,
    kW25 = 2,
    kSst25VF010A = 3,
    kSst25VF512A = 4,
    kGd25Q = 5,
    kSst25VF020B = 6,
    kM25P = 7,
};

inline constexpr BYTE kChipEraseC7 = 0xC7;
inline constexpr BYTE kChipErase60 = 0x60;

struct CommandSetErase {
    CommandSet set;
    BYTE byEraseOpcode;
};

inline constexpr CommandSetErase kCommandSets[] = {
    {kCommon, kChipEraseC7},
    {kPm25LV, kChipEraseC7},
    {kW25, kChipEraseC7},
    {kSst25VF010A, kChipEraseC7},
    {kSst25VF512A, kChipErase60},  // the 25VF512A and 25VF020 take no other chip erase
    {kGd25Q, kChipEraseC7},
    {kSst25VF020B, kChipEraseC7},
    {kM25P, kChipEraseC7},
};

struct SpiPart {
    BYTE abJedecId[3];  // manufacturer, memory type, capacity code
    CommandSet set;
    WORD wSizeKB;
    char szName[14];
};

// Rows in search order.
inline constexpr SpiPart SpiPartTable[] = {
    {{0x37, 0x30, 0x10}, kCommon, 64, "A25L512"},
    {{0x37, 0x30, 0x11}, kCommon, 128, "A25L010"},
    {{0x37, 0x30, 0x12}, kCommon, 256, "A25L020"},
    {{0x37, 0x30, 0x13}, kCommon, 512, "A25L040"},
    {{0x1F, 0x65, 0x00}, kCommon, 64, "AT25F512B"},
    {{0x1C, 0x31, 0x10}, kCommon, 64, "EN25F05"},
    {{0x1C, 0x31, 0x11}, kCommon, 128, "EN25F10"},
    {{0x1C, 0x31, 0x12}, kCommon, 256, "EN25F20"},
    {{0x1C, 0x31, 0x13}, kCommon, 512, "EN25F40"},
    {{0xC2, 0x20, 0x10}, kCommon, 64, "MX25L512E"},
    {{0xC2, 0x20, 0x11}, kCommon, 128, "MX25L1006E"},
    {{0xC2, 0x20, 0x12}, kCommon, 256, "MX25L2006E"},
    {{0xC2, 0x20, 0x13}, kCommon, 512, "MX25L4006E"},
    {{0xBF, 0x48, 0xBF}, kSst25VF512A, 64, "25VF512A"},
    {{0xBF, 0x49, 0xBF}, kSst25VF010A, 128, "25VF010A"},
    {{0xBF, 0x25, 0x8C}, kSst25VF020B, 256, "25VF020B"},
    {{0xBF, 0x25, 0x8D}, kSst25VF010A, 512, "25VF040B"},
    {{0xBF, 0x43, 0xBF}, kSst25VF512A, 256, "25VF020"},
    {{0x7F, 0x9D, 0x20}, kCommon, 64, "Pm25LD512C"},
    {{0x7F, 0x9D, 0x21}, kCommon, 128, "Pm25LD010C"},
    {{0x7F, 0x9D, 0x22}, kCommon, 256, "Pm25LD020C"},
    {{0x9D, 0x7B, 0x7F}, kPm25LV, 64, "Pm25LV512A"},
    {{0x7F, 0x9D, 0x7C}, kPm25LV, 128, "Pm25LV010A"},
    {{0x7F, 0x9D, 0x7D}, kPm25LV, 256, "Pm25LV020A"},
    {{0x7F, 0x9D, 0x7E}, kPm25LV, 512, "Pm25LV040"},
    {{0xEF, 0x30, 0x10}, kW25, 64, "W25X05CL"},
    {{0xEF, 0x30, 0x11}, kW25, 128, "W25X10CL"},
    {{0xEF, 0x30, 0x12}, kW25, 256, "W25X20CL"},
    {{0xEF, 0x30, 0x13}, kW25, 512, "W25X40CL"},
    {{0xC8, 0x40, 0x10}, kCommon, 64, "GD25D05"},
    {{0xC8, 0x40, 0x11}, kCommon, 128, "GD25D10"},
    {{0xC8, 0x40, 0x12}, kCommon, 256, "GD25D20"},
    {{0xC8, 0x40, 0x13}, kCommon, 512, "GD25D40"},
    {{0xC8, 0x40, 0x14}, kCommon, 1024, "GD25D80"},
    {{0xC2, 0x22, 0x10}, kCommon, 64, "MX25L5121E"},
    {{0xC2, 0x22, 0x11}, kCommon, 128, "MX25L1021E"},
    {{0x8C, 0x30, 0x10}, kCommon, 64, "F25L05PA"},
    {{0x8C, 0x30, 0x11}, kCommon, 128, "F25L01PA"},
    {{0x8C, 0x30, 0x12}, kCommon, 256, "F25L02PA"},
    {{0x8C, 0x30, 0x13}, kCommon, 512, "F25L04PA"},
    {{0x20, 0x20, 0x10}, kM25P, 64, "M25P05"},
    {{0x20, 0x20, 0x11}, kM25P, 128, "M25P10"},
    {{0x20, 0x80, 0x11}, kM25P, 128, "M25PE10"},
    {{0x20, 0x20, 0x12}, kM25P, 256, "M25P20"},
    {{0x20, 0x80, 0x12}, kM25P, 256, "M25PE20S"},
    {{0x20, 0x20, 0x13}, kM25P, 512, "M25P40"},
    {{0x20, 0x80, 0x13}, kCommon, 512, "M25PE40"},
    {{0x1F, 0x43, 0x00}, kCommon, 256, "AT25DF021"},
    {{0x1F, 0x44, 0x01}, kCommon, 512, "AT25DF021A"},
    {{0xC8, 0x41, 0x12}, kGd25Q, 256, "GD25Q21B"},
    {{0x1C, 0x20, 0x10}, kM25P, 512, "EN25P05"},
    {{0x68, 0x40, 0x10}, kCommon, 64, "BY25D05"},
    {{0x68, 0x40, 0x11}, kCommon, 128, "BY25D10"},
    {{0x68, 0x40, 0x12}, kCommon, 256, "BY25D20"},
    {{0x68, 0x40, 0x13}, kCommon, 512, "BY25D40"},
    {{0xC8, 0x64, 0x10}, kCommon, 64, "GD25WD05"},
    {{0xC8, 0x64, 0x11}, kCommon, 128, "GD25WD10"},
    {{0xC8, 0x64, 0x12}, kCommon, 256, "GD25WD20"},
    {{0xC8, 0x64, 0x13}, kCommon, 512, "GD25WD40"},
    {{0x9D, 0x40, 0x10}, kCommon, 64, "IS25LQ512"},
    {{0x9D, 0x40, 0x11}, kCommon, 128, "IS25LQ010"},
    {{0x9D, 0x40, 0x12}, kCommon, 256, "IS25LQ020"},
    {{0x9D, 0x40, 0x13}, kCommon, 512, "IS25LQ040"},
    {{0xC2, 0x23, 0x10}, kCommon, 64, "MX25L512F"},
    {{0xC2, 0x23, 0x11}, kCommon, 128, "MX25V1035F"},
    {{0xC2, 0x23, 0x12}, kCommon, 256, "MX25V2035F"},
    {{0xC2, 0x23, 0x13}, kCommon, 512, "MX25V4035F"},
    {{0xC2, 0x23, 0x14}, kCommon, 1024, "MX25V8035F"},
    {{0x85, 0x60, 0x10}, kCommon, 64, "P25Q05H"},
    {{0x85, 0x40, 0x10}, kCommon, 64, "P25Q06H"},
    {{0x85, 0x60, 0x11}, kCommon, 128, "P25Q10H"},
    {{0x85, 0x40, 0x11}, kCommon, 128, "P25Q11H"},
    {{0x85, 0x60, 0x12}, kCommon, 256, "P25Q20H"},
    {{0x85, 0x40, 0x12}, kCommon, 256, "P25Q21H"},
    {{0x85, 0x60, 0x13}, kCommon, 512, "P25Q40H"},
    {{0x85, 0x60, 0x14}, kCommon, 1024, "P25Q80H"},
    {{0xEF, 0x40, 0x12}, kW25, 256, "W25Q20CL"},
    {{0xEF, 0x40, 0x13}, kW25, 512, "W25Q40CL"},
    {{0xEF, 0x40, 0x14}, kW25, 1024, "W25Q80D"},
    {{0xA1, 0x31, 0x13}, kW25, 512, "FM25F04A"},
};

// What an identity that no row holds reads as, a failed identity read (FF FF FF) included.
inline constexpr SpiPart kUnknownPart = {{}, kCommon, 512, "Unknown"};

// ---- Lookups ----

// The first row whose id matches all three bytes, with bFound 1; otherwise kUnknownPart with
// bFound 0.
void vLookupSpiPart(const BYTE* abJedecId, BYTE& bySpiType, WORD& wSizeKB, char (&szName)[14], BYTE& bFound);
// The chip-erase opcode of a command set; a number that names none takes the common set's.
BYTE byEraseOpcode(BYTE bySpiType);

// ---- Checks ----

namespace check {

// Each identity names one part: the lookup takes the first row, so a second would never be found.
constexpr bool bUniqueJedecIds() {
    for (size_t i = 0; i < std::size(SpiPartTable); ++i) {
        for (size_t j = i + 1; j < std::size(SpiPartTable); ++j) {
            const BYTE* a = SpiPartTable[i].abJedecId;
            const BYTE* b = SpiPartTable[j].abJedecId;
            if (a[0] == b[0] && a[1] == b[1] && a[2] == b[2]) return false;
        }
    }
    return true;
}

constexpr bool bCommandSetsOnce() {
    for (size_t i = 0; i < std::size(kCommandSets); ++i) {
        for (size_t j = i + 1; j < std::size(kCommandSets); ++j) {
            if (kCommandSets[i].set == kCommandSets[j].set) return false;
        }
    }
    return true;
}

constexpr bool bErasable(CommandSet set) {
    for (const CommandSetErase& entry : kCommandSets) {
        if (entry.set == set) return true;
    }
    return false;
}

// A part whose set has no opcode would be erased with a guess.
constexpr bool bEveryPartErasable() {
    for (const SpiPart& part : SpiPartTable) {
        if (!bErasable(part.set)) return false;
    }
    return bErasable(kUnknownPart.set);
}

}  // namespace check

static_assert(check::bUniqueJedecIds(), "two rows of the SPI part table share a JEDEC identity");
static_assert(check::bCommandSetsOnce(), "an SPI command set given two erase opcodes");
static_assert(check::bEveryPartErasable(), "an SPI part whose command set has no erase opcode");

}  // namespace spi

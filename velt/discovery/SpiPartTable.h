// The known SPI flash parts, found by their JEDEC identity.
#pragma once

#include <cstddef>
#include <iterator>

#include "afxwin.h"

// One known flash part: the three identity bytes the lookup matches, a command-set index, its
// capacity in kilobytes and a name of at most 13 characters plus its terminator, since the array
// holds 14.
struct SpiPart {
    BYTE abJedecId[3];   // manufacturer, memory type, capacity code
    BYTE bySpiType;      // flash command-set index
    // Shown by the capacity column as "%4d kb", so 64 reads "  64 kb"; the fallback part reports
    // 512.
    WORD wSizeKB;
    // Aggregate initialization fills the bytes after each name with zeros, and the lookup copies
    // all 14 of them.
    char szName[14];
};

// Rows in search order.
inline constexpr SpiPart SpiPartTable[] = {
    {{0x37, 0x30, 0x10}, 0, 64, "A25L512"},
    {{0x37, 0x30, 0x11}, 0, 128, "A25L010"},
    {{0x37, 0x30, 0x12}, 0, 256, "A25L020"},
    {{0x37, 0x30, 0x13}, 0, 512, "A25L040"},
    {{0x1F, 0x65, 0x00}, 0, 64, "AT25F512B"},
    {{0x1C, 0x31, 0x10}, 0, 64, "EN25F05"},
    {{0x1C, 0x31, 0x11}, 0, 128, "EN25F10"},
    {{0x1C, 0x31, 0x12}, 0, 256, "EN25F20"},
    {{0x1C, 0x31, 0x13}, 0, 512, "EN25F40"},
    {{0xC2, 0x20, 0x10}, 0, 64, "MX25L512E"},
    {{0xC2, 0x20, 0x11}, 0, 128, "MX25L1006E"},
    {{0xC2, 0x20, 0x12}, 0, 256, "MX25L2006E"},
    {{0xC2, 0x20, 0x13}, 0, 512, "MX25L4006E"},
    {{0xBF, 0x48, 0xBF}, 4, 64, "25VF512A"},
    {{0xBF, 0x49, 0xBF}, 3, 128, "25VF010A"},
    {{0xBF, 0x25, 0x8C}, 6, 256, "25VF020B"},
    {{0xBF, 0x25, 0x8D}, 3, 512, "25VF040B"},
    {{0xBF, 0x43, 0xBF}, 4, 256, "25VF020"},
    {{0x7F, 0x9D, 0x20}, 0, 64, "Pm25LD512C"},
    {{0x7F, 0x9D, 0x21}, 0, 128, "Pm25LD010C"},
    {{0x7F, 0x9D, 0x22}, 0, 256, "Pm25LD020C"},
    {{0x9D, 0x7B, 0x7F}, 1, 64, "Pm25LV512A"},
    {{0x7F, 0x9D, 0x7C}, 1, 128, "Pm25LV010A"},
    {{0x7F, 0x9D, 0x7D}, 1, 256, "Pm25LV020A"},
    {{0x7F, 0x9D, 0x7E}, 1, 512, "Pm25LV040"},
    {{0xEF, 0x30, 0x10}, 2, 64, "W25X05CL"},
    {{0xEF, 0x30, 0x11}, 2, 128, "W25X10CL"},
    {{0xEF, 0x30, 0x12}, 2, 256, "W25X20CL"},
    {{0xEF, 0x30, 0x13}, 2, 512, "W25X40CL"},
    {{0xC8, 0x40, 0x10}, 0, 64, "GD25D05"},
    {{0xC8, 0x40, 0x11}, 0, 128, "GD25D10"},
    {{0xC8, 0x40, 0x12}, 0, 256, "GD25D20"},
    {{0xC8, 0x40, 0x13}, 0, 512, "GD25D40"},
    {{0xC8, 0x40, 0x14}, 0, 1024, "GD25D80"},
    {{0xC2, 0x22, 0x10}, 0, 64, "MX25L5121E"},
    {{0xC2, 0x22, 0x11}, 0, 128, "MX25L1021E"},
    {{0x8C, 0x30, 0x10}, 0, 64, "F25L05PA"},
    {{0x8C, 0x30, 0x11}, 0, 128, "F25L01PA"},
    {{0x8C, 0x30, 0x12}, 0, 256, "F25L02PA"},
    {{0x8C, 0x30, 0x13}, 0, 512, "F25L04PA"},
    {{0x20, 0x20, 0x10}, 7, 64, "M25P05"},
    {{0x20, 0x20, 0x11}, 7, 128, "M25P10"},
    {{0x20, 0x80, 0x11}, 7, 128, "M25PE10"},
    {{0x20, 0x20, 0x12}, 7, 256, "M25P20"},
    {{0x20, 0x80, 0x12}, 7, 256, "M25PE20S"},
    {{0x20, 0x20, 0x13}, 7, 512, "M25P40"},
    {{0x20, 0x80, 0x13}, 0, 512, "M25PE40"},
    {{0x1F, 0x43, 0x00}, 0, 256, "AT25DF021"},
    {{0x1F, 0x44, 0x01}, 0, 512, "AT25DF021A"},
    {{0xC8, 0x41, 0x12}, 5, 256, "GD25Q21B"},
    {{0x1C, 0x20, 0x10}, 7, 512, "EN25P05"},
    {{0x68, 0x40, 0x10}, 0, 64, "BY25D05"},
    {{0x68, 0x40, 0x11}, 0, 128, "BY25D10"},
    {{0x68, 0x40, 0x12}, 0, 256, "BY25D20"},
    {{0x68, 0x40, 0x13}, 0, 512, "BY25D40"},
    {{0xC8, 0x64, 0x10}, 0, 64, "GD25WD05"},
    {{0xC8, 0x64, 0x11}, 0, 128, "GD25WD10"},
    {{0xC8, 0x64, 0x12}, 0, 256, "GD25WD20"},
    {{0xC8, 0x64, 0x13}, 0, 512, "GD25WD40"},
    {{0x9D, 0x40, 0x10}, 0, 64, "IS25LQ512"},
    {{0x9D, 0x40, 0x11}, 0, 128, "IS25LQ010"},
    {{0x9D, 0x40, 0x12}, 0, 256, "IS25LQ020"},
    {{0x9D, 0x40, 0x13}, 0, 512, "IS25LQ040"},
    {{0xC2, 0x23, 0x10}, 0, 64, "MX25L512F"},
    {{0xC2, 0x23, 0x11}, 0, 128, "MX25V1035F"},
    {{0xC2, 0x23, 0x12}, 0, 256, "MX25V2035F"},
    {{0xC2, 0x23, 0x13}, 0, 512, "MX25V4035F"},
    {{0xC2, 0x23, 0x14}, 0, 1024, "MX25V8035F"},
    {{0x85, 0x60, 0x10}, 0, 64, "P25Q05H"},
    {{0x85, 0x40, 0x10}, 0, 64, "P25Q06H"},
    {{0x85, 0x60, 0x11}, 0, 128, "P25Q10H"},
    {{0x85, 0x40, 0x11}, 0, 128, "P25Q11H"},
    {{0x85, 0x60, 0x12}, 0, 256, "P25Q20H"},
    {{0x85, 0x40, 0x12}, 0, 256, "P25Q21H"},
    {{0x85, 0x60, 0x13}, 0, 512, "P25Q40H"},
    {{0x85, 0x60, 0x14}, 0, 1024, "P25Q80H"},
    {{0xEF, 0x40, 0x12}, 2, 256, "W25Q20CL"},
    {{0xEF, 0x40, 0x13}, 2, 512, "W25Q40CL"},
    {{0xEF, 0x40, 0x14}, 2, 1024, "W25Q80D"},
    {{0xA1, 0x31, 0x13}, 2, 512, "FM25F04A"},
};

// Taken from the array itself, so the uniqueness check follows any row added or removed.
inline constexpr size_t kSpiPartCount = std::size(SpiPartTable);

// Each identity names one part: the lookup takes the first row, so a second would never be found.
constexpr bool bUniqueJedecIds() {
    // Compares every pair once, j always after i; the static_assert below evaluates it during
    // compilation, so the quadratic cost falls on the compiler, not the program.
    for (size_t i = 0; i < kSpiPartCount; ++i) {
        for (size_t j = i + 1; j < kSpiPartCount; ++j) {
            const BYTE* a = SpiPartTable[i].abJedecId;
            const BYTE* b = SpiPartTable[j].abJedecId;
            // Byte by byte, because std::memcmp cannot be used in a constant expression.
            if (a[0] == b[0] && a[1] == b[1] && a[2] == b[2]) return false;
        }
    }
    // True only when no two rows share all three bytes; rows sharing the first one or two bytes,
    // such as the sizes of one family, are allowed.
    return true;
}
// Adding a row whose three identity bytes equal an existing row's fails compilation with this
// message.
static_assert(bUniqueJedecIds(), "two rows of the SPI part table share a JEDEC identity");

// The first row whose id matches all three bytes, with bFound 1; otherwise the fallback part
// (command set 0, 512 KiB, "Unknown") with bFound 0.
void vLookupSpiPart(const BYTE* abJedecId, BYTE& bySpiType, WORD& wSizeKB, char (&szName)[14],
                    BYTE& bFound);

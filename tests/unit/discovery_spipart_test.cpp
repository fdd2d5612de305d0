// The SPI flash part table and its lookup.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "discovery/SpiPartTable.h"

namespace {

struct Lookup {
    BYTE bySpiType = 0xEE;
    WORD wSizeKB = 0xEEEE;
    char szName[14];
    BYTE bFound = 0xEE;

    explicit Lookup(const BYTE* id) {
        std::memset(szName, 'X', sizeof szName);
        vLookupSpiPart(id, bySpiType, wSizeKB, szName, bFound);
    }
};

struct LookupCase {
    BYTE id[3];
    const char* name;
    BYTE bySpiType;
    WORD wSizeKB;
    BYTE bFound;
};

const LookupCase kCases[] = {
    {{0xEF, 0x40, 0x14}, "W25Q80D", 2, 1024, 1},
    {{0xC2, 0x20, 0x10}, "MX25L512E", 0, 64, 1},
    {{0x37, 0x30, 0x10}, "A25L512", 0, 64, 1},          // first row
    {{0xA1, 0x31, 0x13}, "FM25F04A", 2, 512, 1},        // last row
    {{0x9D, 0x7B, 0x7F}, "Pm25LV512A", 1, 64, 1},
    {{0x7F, 0x7B, 0x9D}, "Unknown", 0, 512, 0},         // row 21 in the other byte order
    {{0xBF, 0x25, 0x8C}, "25VF020B", 6, 256, 1},
    {{0x20, 0x80, 0x13}, "M25PE40", 0, 512, 1},
    {{0xEF, 0x40, 0x15}, "Unknown", 0, 512, 0},         // first two bytes of a row only
    {{0xFF, 0xFF, 0xFF}, "Unknown", 0, 512, 0},         // a failed identity read
    {{0x00, 0x00, 0x00}, "Unknown", 0, 512, 0},
};

TEST(SpiPartLookup, KnownPartsAndTheFallback) {
    for (const LookupCase& c : kCases) {
        SCOPED_TRACE(c.name);
        const Lookup result(c.id);
        EXPECT_STREQ(result.szName, c.name);
        EXPECT_EQ(result.bySpiType, c.bySpiType);
        EXPECT_EQ(result.wSizeKB, c.wSizeKB);
        EXPECT_EQ(result.bFound, c.bFound);
    }
}

TEST(SpiPartLookup, NameIsNulPaddedToItsFullLength) {
    const BYTE id[3] = {0x68, 0x40, 0x10};
    const Lookup result(id);
    EXPECT_STREQ(result.szName, "BY25D05");
    for (size_t i = std::strlen("BY25D05"); i < sizeof result.szName; ++i) EXPECT_EQ(result.szName[i], '\0') << i;
}

// The ids are unique: each row's id finds that row and no earlier one.
TEST(SpiPartLookup, EveryRowIsFoundByItsOwnId) {
    for (const SpiPart& row : SpiPartTable) {
        SCOPED_TRACE(row.szName);
        const Lookup result(row.abJedecId);
        EXPECT_EQ(result.bFound, 1);
        EXPECT_STREQ(result.szName, row.szName);
        EXPECT_EQ(result.wSizeKB, row.wSizeKB);
    }
}

}  // namespace

// The SPI flash part table and its lookup.
#include <gtest/gtest.h>

#include <cstring>
#include <map>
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

// Every one of the 2^24 identities: found exactly when a row holds it, with that row's part, else
// the fallback part; the name always ends within its field.
TEST(SpiPartLookup, EveryIdentity) {
    std::map<uint32_t, const SpiPart*> listed;
    for (const SpiPart& row : SpiPartTable) {
        listed.emplace(uint32_t{row.abJedecId[0]} << 16 | uint32_t{row.abJedecId[1]} << 8 | row.abJedecId[2], &row);
    }
    uint32_t wrong = 0;
    uint32_t firstWrong = 0;
    for (uint32_t id = 0; id < (1u << 24); ++id) {
        const BYTE abId[3] = {BYTE(id >> 16), BYTE(id >> 8), BYTE(id)};
        const Lookup result(abId);
        const auto row = listed.find(id);
        const SpiPart& part = row != listed.end() ? *row->second : SpiPart{{}, 0, 512, "Unknown"};
        const bool ok = result.bFound == (row != listed.end() ? 1 : 0) && result.bySpiType == part.bySpiType &&
                        result.wSizeKB == part.wSizeKB && std::memcmp(result.szName, part.szName, sizeof part.szName) == 0;
        if (!ok && wrong++ == 0) firstWrong = id;
    }
    EXPECT_EQ(wrong, 0u) << "first wrong identity " << std::hex << firstWrong;
}

}  // namespace

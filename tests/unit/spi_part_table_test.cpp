// The SPI flash part table's lookup and the erase opcode of each command set, with literal
// expectations: a part of every command set, each beside the identities next to its own.
#include <gtest/gtest.h>

#include <cstring>
#include <utility>

#include "common/SpiPartTable.h"

namespace {

struct Lookup {
    BYTE bySpiType = 0xEE;
    WORD wSizeKB = 0xEEEE;
    char szName[14];
    BYTE bFound = 0xEE;

    explicit Lookup(const BYTE* id) {
        std::memset(szName, 'X', sizeof szName);
        spi::vLookupSpiPart(id, bySpiType, wSizeKB, szName, bFound);
    }
};

struct LookupCase {
    BYTE id[3];
    const char* name;
    BYTE bySpiType;
    WORD wSizeKB;
    BYTE bFound;
};

// The fallback part, as an identity that no row holds reads.
constexpr LookupCase Unknown(BYTE a, BYTE b, BYTE c) {
    return {{a, b, c}, "Unknown", 0, 512, 0};
}

const LookupCase kCases[] = {
    {{0xC2, 0x20, 0x10}, "MX25L512E", 0, 64, 1},
    Unknown(0xC2, 0x20, 0x0F),
    {{0xC2, 0x20, 0x11}, "MX25L1006E", 0, 128, 1},
    Unknown(0xC2, 0x21, 0x10),
    Unknown(0xC3, 0x20, 0x10),

    {{0x9D, 0x7B, 0x7F}, "Pm25LV512A", 1, 64, 1},
    Unknown(0x7F, 0x7B, 0x9D),  // its bytes in the other order
    Unknown(0x9D, 0x7B, 0x7E),
    Unknown(0x9D, 0x7B, 0x80),
    {{0x7F, 0x9D, 0x7C}, "Pm25LV010A", 1, 128, 1},

    {{0xEF, 0x40, 0x14}, "W25Q80D", 2, 1024, 1},
    {{0xEF, 0x40, 0x13}, "W25Q40CL", 2, 512, 1},
    Unknown(0xEF, 0x40, 0x15),  // the first two bytes of a row only
    Unknown(0xEF, 0x41, 0x14),

    {{0xBF, 0x25, 0x8D}, "25VF040B", 3, 512, 1},
    Unknown(0xBF, 0x25, 0x8E),
    {{0xBF, 0x25, 0x8C}, "25VF020B", 6, 256, 1},
    Unknown(0xBF, 0x25, 0x8B),

    {{0xBF, 0x48, 0xBF}, "25VF512A", 4, 64, 1},
    Unknown(0xBF, 0x48, 0xBE),
    Unknown(0xBF, 0x48, 0xC0),
    Unknown(0xBF, 0x47, 0xBF),
    {{0xBF, 0x49, 0xBF}, "25VF010A", 3, 128, 1},
    {{0xBF, 0x43, 0xBF}, "25VF020", 4, 256, 1},

    {{0xC8, 0x41, 0x12}, "GD25Q21B", 5, 256, 1},
    Unknown(0xC8, 0x41, 0x11),
    Unknown(0xC8, 0x41, 0x13),
    {{0xC8, 0x40, 0x12}, "GD25D20", 0, 256, 1},

    {{0x20, 0x20, 0x10}, "M25P05", 7, 64, 1},
    Unknown(0x20, 0x20, 0x0F),
    {{0x20, 0x80, 0x12}, "M25PE20S", 7, 256, 1},
    {{0x20, 0x80, 0x13}, "M25PE40", 0, 512, 1},
    Unknown(0x20, 0x80, 0x14),
    {{0x1C, 0x20, 0x10}, "EN25P05", 7, 512, 1},

    {{0x37, 0x30, 0x10}, "A25L512", 0, 64, 1},  // the first row
    Unknown(0x37, 0x30, 0x0F),
    {{0xA1, 0x31, 0x13}, "FM25F04A", 2, 512, 1},  // the last row
    Unknown(0xA1, 0x31, 0x14),
    Unknown(0xFF, 0xFF, 0xFF),  // a failed identity read
    Unknown(0x00, 0x00, 0x00),
};

TEST(SpiPartLookup, PartsOfEveryCommandSetAndTheIdentitiesBesideThem) {
    for (const LookupCase& c : kCases) {
        SCOPED_TRACE(testing::Message() << std::hex << int(c.id[0]) << " " << int(c.id[1]) << " " << int(c.id[2]));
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

// Only command set 4's parts refuse 0xC7; a number no set has gets the common chip erase.
TEST(SpiCommandSets, EraseOpcodeOfEachSet) {
    const std::pair<BYTE, BYTE> cases[] = {{0, 0xC7}, {1, 0xC7}, {2, 0xC7}, {3, 0xC7}, {4, 0x60},
                                           {5, 0xC7}, {6, 0xC7}, {7, 0xC7}, {8, 0xC7}, {0xFF, 0xC7}};
    for (const auto& [bySpiType, byOpcode] : cases) {
        EXPECT_EQ(spi::byEraseOpcode(bySpiType), byOpcode) << int(bySpiType);
    }
}

}  // namespace

// The MCFG table read at start-up: its two trace lines and the entries kept.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "access/Ecam.h"
#include "unit/velt_fixture.h"

namespace {

using nlohmann::json;

// Entries whose segment and start bus are their index and whose end bus is 200 plus the index. The
// test checks that end bus for each kept slot.
json Entries(int count) {
    json entries = json::array();
    for (int i = 0; i < count; ++i) {
        entries.push_back({{"base", "0xE0000000"}, {"segment", i},
                           {"startBus", i}, {"endBus", 200 + i}});
    }
    return {{"entries", entries}};
}

// A table given byte for byte: a header that claims `length`, then `entries` entries whose
// segment is their index and whose end bus is 255.
json Raw(uint32_t length, int entries) {
    // A 44-byte header followed by 16 bytes per entry, all zero except the "MCFG" signature and
    // `length` stored little-endian in bytes 4 to 7. Within each entry, byte 8 is the segment's
    // low byte and byte 11 the end bus.
    std::vector<uint8_t> bytes(44 + 16 * entries, 0);
    bytes[0] = 'M', bytes[1] = 'C', bytes[2] = 'F', bytes[3] = 'G';
    for (int i = 0; i < 4; ++i) bytes[4 + i] = static_cast<uint8_t>(length >> (8 * i));
    for (int i = 0; i < entries; ++i) {
        bytes[44 + 16 * i + 8] = static_cast<uint8_t>(i);
        bytes[44 + 16 * i + 11] = 0xFF;
    }
    std::string hex;
    char pair[3];
    for (uint8_t b : bytes) {
        // Each byte is written as two uppercase hex digits, the form the machine description takes
        // under "hex".
        std::snprintf(pair, sizeof pair, "%02X", b);
        hex += pair;
    }
    return {{"hex", hex}};
}

struct McfgCase {
    const char* name;
    json mcfg;
    std::vector<std::string> traces;  // the two lines, without place
    DWORD kept;
};

class EcamTest : public VeltMachineTest {
protected:
    // Start-up fills these globals, so they are cleared before each test. The no-table test sets
    // the count only after this reset.
    void SetUp() override {
        g_nEcamSegments = 0;
        std::memset(g_aEcamSegments, 0, sizeof g_aEcamSegments);
    }
};

class Ecam : public EcamTest, public ::testing::WithParamInterface<McfgCase> {};

std::vector<std::string> EcamTraces() {
    std::vector<std::string> traces;
    for (const std::string& line : test::debug_lines()) {
        if (line.find("PciEcamInit_WINAPI:") != std::string::npos) traces.push_back(line.substr(line.find(": ") + 2));
    }
    return traces;
}

TEST_P(Ecam, TracesLengthAndNumberAndKeepsWhatTheTableHolds) {
    const McfgCase& c = GetParam();
    boot(json({{"mcfg", c.mcfg}}).dump());
    EXPECT_EQ(PciEcamGetEcamBaseAddress(), g_aEcamSegments);
    EXPECT_EQ(EcamTraces(), c.traces);
    ASSERT_EQ(g_nEcamSegments, c.kept);
    for (DWORD i = 0; i < c.kept; ++i) {
        EXPECT_EQ(g_aEcamSegments[i].wSegmentGroup, i) << i;
        EXPECT_EQ(g_aEcamSegments[i].byEndBus, c.mcfg.contains("entries") ? 200 + i : 0xFF) << i;
    }
    // Slots past the kept ones stay zero.
    for (DWORD i = c.kept; i < kEcamSegmentsMax; ++i) EXPECT_EQ(g_aEcamSegments[i].byEndBus, 0) << i;
}

// The count traced is (length - 44) / 16 in unsigned arithmetic: 60 gives 1, 364 gives 20 and 684
// gives 40. 36 gives -8, which wraps to 4294967288, and dividing by 16 gives 268435455.
std::vector<std::string> Lines(int length, int number) {
    return {"PciEcamGetEcamBaseAddress: MCFG Length = " + std::to_string(length),
            "PciEcamGetEcamBaseAddress: CBAS Number = " + std::to_string(number)};
}

// At most 16 entries are kept, however many the table claims. LengthBeyondTheTable claims 364
// bytes but supplies only two entries, so only those two are kept.
INSTANTIATE_TEST_SUITE_P(
    Tables, Ecam,
    ::testing::Values(McfgCase{"OneEntry", Entries(1), Lines(60, 1), 1},
                      McfgCase{"TwentyEntriesKeepSixteen", Entries(20), Lines(364, 20), 16},
                      // 40 entries: 684 bytes, more than the customary 512-byte buffer holds.
                      McfgCase{"LargerThan512Bytes", Entries(40), Lines(684, 40), 16},
                      // Below 44 the count wraps; only what was fetched is kept.
                      McfgCase{"LengthBelowHeader", Raw(36, 1), Lines(36, 268435455), 1},
                      McfgCase{"LengthBeyondTheTable", Raw(364, 2), Lines(364, 20), 2},
                      McfgCase{"HeaderOnly", Raw(44, 0), Lines(44, 0), 0}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(EcamTest, NoTableGivesNullAndLeavesTheTableAsItWas) {
    // Set before boot: with no table the count stays 3 and no trace line appears.
    g_nEcamSegments = 3;
    boot(R"({"mcfg": null})");
    EXPECT_EQ(PciEcamGetEcamBaseAddress(), nullptr);
    EXPECT_EQ(g_nEcamSegments, 3u);
    EXPECT_TRUE(EcamTraces().empty());
}

TEST_F(EcamTest, AFailedFetchKeepsNothing) {
    // The second firmware-table call fails. The array is still returned, but no entries are kept.
    boot(json({{"mcfg", Entries(2)}}).dump(), {.faults = "GetSystemFirmwareTable#2"});
    EXPECT_EQ(PciEcamGetEcamBaseAddress(), g_aEcamSegments);
    EXPECT_EQ(g_nEcamSegments, 0u);
}

}  // namespace

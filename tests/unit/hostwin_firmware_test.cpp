// Firmware tables: the machine's MCFG table through GetSystemFirmwareTable.
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "hostwin/testing.h"
#include "simpc/simpc.h"
#include "simpc/transcript.h"
#include "unit/machine_fixture.h"
#include "winplat.h"

namespace {

constexpr DWORD kAcpi = 0x41435049;  // 'ACPI'
constexpr DWORD kMcfg = 0x4746434D;  // "MCFG" in memory order

// Tests of GetSystemFirmwareTable against the MCFG bytes the booted machine holds. Each buffer is
// fenced, so any write past what the call reports shows up.
class Firmware : public MachineTest {
protected:
    void SetUp() override { hostwin::register_resets(); }

    // A buffer of `size` bytes, one byte more as a fence, filled with a mark.
    static std::vector<uint8_t> Fenced(size_t size) { return std::vector<uint8_t>(size + 1, 0xEE); }
};

TEST_F(Firmware, TheSizeIsAskedThenTheTableFetched) {
    boot();  // one segment: the 44-byte header part and one 16-byte entry
    const simpc::Bytes& table = *simpc::machine().mcfg;
    ASSERT_EQ(table.size(), 60u);
    struct Case {
        bool buffer;
        DWORD size;
        UINT result;
        DWORD error;  // 0: copied
    };
    // A null buffer, or one smaller than the table, gets the table size back with
    // ERROR_INSUFFICIENT_BUFFER and has nothing written. A buffer of at least 60 bytes gets
    // exactly 60 copied and leaves the last error untouched.
    const Case cases[] = {
        {false, 0, 60, ERROR_INSUFFICIENT_BUFFER},  // the size query
        {false, 100, 60, ERROR_INSUFFICIENT_BUFFER},
        {true, 0, 60, ERROR_INSUFFICIENT_BUFFER},
        {true, 59, 60, ERROR_INSUFFICIENT_BUFFER},
        {true, 60, 60, 0},
        {true, 100, 60, 0},
    };
    for (const Case& c : cases) {
        std::vector<uint8_t> buffer = Fenced(c.size);
        // Zeroed so that a successful copy, which sets no error, reads back as 0.
        SetLastError(0);
        EXPECT_EQ(GetSystemFirmwareTable(kAcpi, kMcfg, c.buffer ? buffer.data() : nullptr, c.size), c.result)
            << c.size;
        EXPECT_EQ(GetLastError(), c.error) << c.size;
        if (c.error == 0) {
            EXPECT_EQ(std::vector<uint8_t>(buffer.begin(), buffer.begin() + 60), table) << c.size;
            EXPECT_EQ(std::memcmp(buffer.data(), "MCFG", 4), 0);
        }
        // After a copy, the bytes from 60 on must keep the mark; for the 100-byte case that is 40
        // spare bytes plus the fence. After a refusal, the whole buffer must keep it.
        const size_t untouchedFrom = c.error == 0 ? 60 : 0;
        for (size_t i = untouchedFrom; i < buffer.size(); ++i) ASSERT_EQ(buffer[i], 0xEE) << c.size << " at " << i;
    }
}

TEST_F(Firmware, ADescribedTableLargerThanAPageBufferComesWhole) {
    // After the fixed four-byte prefix, byte i is written as two hex digits of i mod 256. For
    // example, i = 300 gives (300/16)%16 = 2 and 300%16 = 12, so "2C", which is 44.
    std::string hex = "4D434647";
    for (int i = 4; i < 600; ++i) {
        static const char digits[] = "0123456789ABCDEF";
        hex += digits[(i / 16) % 16];
        hex += digits[i % 16];
    }
    boot(R"({"mcfg": {"hex": ")" + hex + R"("}})");
    EXPECT_EQ(GetSystemFirmwareTable(kAcpi, kMcfg, nullptr, 0), 600u);
    std::vector<uint8_t> buffer = Fenced(512);
    // 512 bytes is short of the 600, so nothing is copied and the full size is reported.
    EXPECT_EQ(GetSystemFirmwareTable(kAcpi, kMcfg, buffer.data(), 512), 600u);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INSUFFICIENT_BUFFER));
    buffer = Fenced(600);
    ASSERT_EQ(GetSystemFirmwareTable(kAcpi, kMcfg, buffer.data(), 600), 600u);
    // The fence byte is dropped so the buffer compares with the 600-byte table alone.
    buffer.pop_back();
    EXPECT_EQ(buffer, *simpc::machine().mcfg);
    // 599 mod 256 is 87, the last value the generator wrote.
    EXPECT_EQ(buffer[599], 599 % 256);
}

TEST_F(Firmware, NoSuchTableGivesZero) {
    struct Case {
        const char* machine;
        DWORD provider, table;
        DWORD error;
    };
    // A missing or empty table, a wrong table signature and a missing SMBIOS table all give
    // ERROR_NOT_FOUND; only an unknown provider gives ERROR_INVALID_PARAMETER.
    const Case cases[] = {
        {R"({"mcfg": null})", kAcpi, kMcfg, ERROR_NOT_FOUND},
        {R"({"mcfg": {"hex": ""}})", kAcpi, kMcfg, ERROR_NOT_FOUND},
        {"{}", kAcpi, 0x4D434647, ERROR_NOT_FOUND},  // the signature's characters the wrong way round
        {"{}", kAcpi, 0x50434146, ERROR_NOT_FOUND},  // FACP
        {"{}", 0x52534D42, 0, ERROR_NOT_FOUND},      // 'RSMB': no SMBIOS data
        {"{}", 0x58585858, kMcfg, ERROR_INVALID_PARAMETER},  // no such provider
    };
    for (const Case& c : cases) {
        // Each case boots its own machine from its description and shuts it down before the next
        // case.
        boot(c.machine);
        uint8_t buffer[256];
        std::memset(buffer, 0xEE, sizeof buffer);
        // Both the size query and the fetch answer 0, and the buffer's first byte keeps its mark.
        EXPECT_EQ(GetSystemFirmwareTable(c.provider, c.table, nullptr, 0), 0u) << c.machine << c.table;
        EXPECT_EQ(GetSystemFirmwareTable(c.provider, c.table, buffer, sizeof buffer), 0u) << c.machine << c.table;
        EXPECT_EQ(GetLastError(), c.error) << c.machine << c.table;
        EXPECT_EQ(buffer[0], 0xEE);
        simpc::shutdown(0);
    }
}

TEST_F(Firmware, AnInjectedFaultGivesZero) {
    // The size query is call 1, so the plan fails the first fetch.
    boot("{}", {.faults = "GetSystemFirmwareTable#2"});
    std::vector<uint8_t> buffer = Fenced(60);
    EXPECT_EQ(GetSystemFirmwareTable(kAcpi, kMcfg, nullptr, 0), 60u);
    EXPECT_EQ(GetSystemFirmwareTable(kAcpi, kMcfg, buffer.data(), 60), 0u);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ACCESS_DENIED));
    EXPECT_EQ(buffer[0], 0xEE);
    // The third call is not in the plan and copies the table as usual; exactly one fault was
    // recorded.
    EXPECT_EQ(GetSystemFirmwareTable(kAcpi, kMcfg, buffer.data(), 60), 60u);
    EXPECT_EQ(simpc::events("fault").size(), 1u);
}

}  // namespace

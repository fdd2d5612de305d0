// The controller scan on described machines, over a controller table and a binding of the
// stand-in IO library; no dialog is involved.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <cctype>
#include <string>
#include <vector>

#include "access/LoadDLL.h"
#include "discovery/DevScan.h"
#include "simpc/card.h"
#include "simpc/simpc.h"
#include "simpc/transcript.h"
#include "unit/velt_fixture.h"

namespace {

using nlohmann::json;

// Device description the scan looks for; a device whose description differs, as "Norvane PCI Port"
// in a later test, is passed over before its location or instance id is read.
constexpr char kUpstreamPort[] = "Norvane PCI Upstream Port";

// A PCI function as the platform lists it; the address is device << 16 | function.
json PciFunction(const std::string& hardwareId, const std::string& desc, int bus, int dev, int func) {
    // The instance suffix is "\4&<bus>&0&<dev*8+func>": bus 8, device 0, function 0 gives
    // "\4&8&0&0", the instance id the two-controller test expects in the trace; device 12,
    // function 1 would give 97.
    const std::string instance = "\\4&" + std::to_string(bus) + "&0&" + std::to_string(dev * 8 + func);
    // Each property is one the scan or the property test reads back; Address packs device 3,
    // function 1 as 0x30001, which the property test reads as the text "1 3".
    return {{"instanceId", hardwareId + instance},
            {"properties",
             {{"DeviceDesc", desc},
              {"HardwareID", json::array({hardwareId, "PCI\\CC_0604"})},
              {"BusNumber", bus},
              {"Address", dev << 16 | func},
              {"LocationInformation", "PCI bus " + std::to_string(bus)},
              {"Driver", "{4d36e97d-e325-11ce-bfc1-08002be10318}\\0012"}}}};
}

// A listed function with the hardware id and description that the scan accepts, by default at
// device 0, function 0 of the given bus.
json UpstreamPort(int bus, int dev = 0, int func = 0) {
    return PciFunction("PCI\\VEN_1E7C&DEV_6D41&SUBSYS_00011E7C&REV_01", kUpstreamPort, bus, dev, func);
}

// A controller on the simulated card; the scan reaches it only when LinkNrvIODriver names the same
// bus, device and function. Each of the first four version strings is a single byte repeated, so a
// test can tell which selector filled which slot field.
json Controller(int bus, int dev = 0, int func = 0) {
    return {{"bus", bus},
            {"dev", dev},
            {"func", func},
            {"board", "0x00"},
            {"chip", "0xB1"},
            {"xhciStatus", "01 07 05 FF FF 00 FF FF"},
            {"dpStatus", "01 01 24 54 FF FF 34 FF"},
            {"versions",
             {{"icm", "01 01 01 01 01 01 01 01 01 01"},
              {"xhci", "02 02 02 02 02 02 02 02 02 02"},
              {"sb", "04 04 04 04 04 04 04 04 04 04"},
              {"dp", "08 08 08 08 08 08 08 08 08 08"},
              {"fw", "0F 24 11 05 10 00 00 00 00 00"}}},
            {"spiId", "EF 40 14"}};
}

// A listed device with no controller at its location still enters the table, but every read of it
// fails, as the chip-read test relies on.
json Machine(const json& devices, const json& controllers) {
    return {{"devices", devices}, {"card", {{"controllers", controllers}}}};
}

// The stand-in library, opened once for the process.
void* StandinLibrary() {
    // The function-local static opens the library once on first use and keeps the handle for later
    // tests; a failed open leaves it null, which Boot checks before binding.
    static void* handle = dlopen(STANDIN_NRVIODLL, RTLD_NOW | RTLD_LOCAL);
    return handle;
}

template <typename Fn>
void Bind(Fn& slot, const char* name) {
    // Each symbol is cast to the exact type of the member it fills, so Fn must match the library's
    // signature.
    slot = reinterpret_cast<Fn>(dlsym(StandinLibrary(), name));
    // The fatal assertion returns only from Bind, so Boot goes on with the next name; the test is
    // still marked failed.
    ASSERT_TRUE(slot != nullptr) << name;
}

bool Traced(const std::string& text) {
    // Matches a substring anywhere in any debug line, so the expected texts may omit a leading
    // prefix.
    for (const std::string& line : test::debug_lines()) {
        if (line.find(text) != std::string::npos) return true;
    }
    return false;
}

// "Call arg arg" for each io event, in order.
std::vector<std::string> IoCalls() {
    std::vector<std::string> calls;
    for (const json& event : simpc::events("io")) {
        std::string call = event["call"];
        // Arguments must be integers; a LinkNrvIODriver event with args [8, 0, 0] becomes
        // "LinkNrvIODriver 8 0 0", and ReadFwVersion with selector 0x20 becomes "ReadFwVersion
        // 32".
        for (const json& arg : event["args"]) call += " " + std::to_string(arg.get<int>());
        calls.push_back(call);
    }
    return calls;
}

std::vector<BYTE> Bytes(const BYTE* bytes, size_t size) {
    // Copies a fixed-size record array so whole byte runs compare with EXPECT_EQ and print on
    // mismatch.
    return std::vector<BYTE>(bytes, bytes + size);
}

class Scan : public VeltMachineTest {
protected:
    // Boots the machine, binds the library and brings its driver up, as the start-up does.
    void Boot(const json& machine) {
        // The table is cleared after the machine boots so slots left from a previous Boot in the
        // same test cannot leak into its scan.
        boot(machine.dump());
        table_ = ControllerTable{};
        // dlerror tells why the library did not open when the handle is null.
        ASSERT_NE(StandinLibrary(), nullptr) << dlerror();
        Bind(io_.LoadNrvIODriver, "LoadNrvIODriver");
        Bind(io_.StartNrvIODriver, "StartNrvIODriver");
        Bind(io_.LinkNrvIODriver, "LinkNrvIODriver");
        Bind(io_.ReadBoardVersion, "ReadBoardVersion");
        Bind(io_.ReadChipVersion, "ReadChipVersion");
        Bind(io_.ReadDownStreamPortState, "ReadDownStreamPortState");
        Bind(io_.ReadxhciStatus, "ReadxhciStatus");
        Bind(io_.ReadDPStatus, "ReadDPStatus");
        Bind(io_.ReadFwVersion, "ReadFwVersion");
        Bind(io_.ReadSPIflashID, "ReadSPIflashID");
        // The flag is set by hand because binding through dlsym bypasses the loader; the
        // unbound-library test clears it again to stop every call.
        io_.m_bLoaded = true;
        // These two calls are recorded as io events as well, which is why ScanCalls counts the
        // events before scanning and keeps only later ones.
        io_.LoadNrvIODriver();
        io_.StartNrvIODriver();
    }


    // Scans and returns the io calls that the scan made.
    std::vector<std::string> ScanCalls() {
        // With 2 events already recorded and 14 after the scan, the result is events 2 to 13.
        const size_t before = IoCalls().size();
        ScanDevices();
        const std::vector<std::string> all = IoCalls();
        return std::vector<std::string>(all.begin() + static_cast<long>(before), all.end());
    }

    void ScanDevices() { discovery::vScanDevices(table_, io_); }
    // No bounds check: index must be below kMaxControllers.
    ControllerRecord& Slot(int index) { return table_.m_DevInfo[index]; }

    ControllerTable table_;
    CLoadDLL io_;
};

TEST_F(Scan, NoMatchingDeviceLeavesEverySlotEmptyAndStillWaitsOneSecond) {
    Boot(Machine(json::array({PciFunction("PCI\\VEN_8086&DEV_A352&SUBSYS_86941043&REV_10",
                                          "Standard SATA AHCI Controller", 0, 23, 0)}),
                 json::array()));
    // No device matched, so not even LinkNrvIODriver is called.
    EXPECT_TRUE(ScanCalls().empty());
    EXPECT_EQ(table_.byDevCount, 0);
    for (int i = 0; i < kMaxControllers; ++i) EXPECT_EQ(Slot(i).bPresent, 0) << i;
    // The one-second wait happens once per scan whether or not anything was found.
    const auto sleeps = simpc::events("sleep");
    ASSERT_EQ(sleeps.size(), 1u);
    EXPECT_EQ(sleeps[0]["ms"], 1000);
}

TEST_F(Scan, UnavailableDeviceSetIsTracedAndFindsNothing) {
    json machine = Machine(json::array({UpstreamPort(5)}), json::array({Controller(5)}));
    // Makes enumeration of the device set fail, so the listed upstream port and its controller are
    // never reached.
    machine["deviceSetFails"] = true;
    Boot(machine);
    ScanDevices();
    EXPECT_EQ(table_.byDevCount, 0);
    EXPECT_TRUE(Traced(":  : SetupDiGetClassDevsEx Fail , dwErrorCode 5 "));
    // The failure path still ends with the single one-second wait.
    EXPECT_EQ(simpc::events("sleep").size(), 1u);
}

// Two controllers fill slots 0 and 1 in enumeration order; every read of each goes to its own
// location, and the version types go out as selectors 1, 2, 4, 8 and 0x20.
TEST_F(Scan, TwoControllersInEnumerationOrderWithEveryIoCall) {
    json second = Controller(5);
    // Only this controller, on bus 5, differs from the defaults, so its SPI part and chip name
    // show which slot it landed in.
    second["spiId"] = "C2 23 14";
    second["board"] = "0x01";
    second["chip"] = "0xB9";
    // Devices list bus 8 before bus 5 while the card lists 5 before 8, so the slot order shows
    // that enumeration order, not card order, decides.
    Boot(Machine(json::array({UpstreamPort(8), UpstreamPort(5)}), json::array({second, Controller(8)})));

    const std::vector<std::string> readOut = {"ReadBoardVersion", "ReadChipVersion", "ReadDownStreamPortState",
                                              "ReadxhciStatus", "ReadDPStatus"};
    const std::vector<std::string> versions = {"ReadFwVersion 1", "ReadFwVersion 2", "ReadFwVersion 4",
                                               "ReadFwVersion 8", "ReadFwVersion 32", "ReadSPIflashID"};
    // Two passes over the found controllers: the first links each and reads board, chip, port
    // state and status; the second links each again and reads the five version selectors and the
    // SPI identity.
    std::vector<std::string> expected = {"LinkNrvIODriver 8 0 0"};
    expected.insert(expected.end(), readOut.begin(), readOut.end());
    expected.push_back("LinkNrvIODriver 5 0 0");
    expected.insert(expected.end(), readOut.begin(), readOut.end());
    expected.push_back("LinkNrvIODriver 8 0 0");
    expected.insert(expected.end(), versions.begin(), versions.end());
    expected.push_back("LinkNrvIODriver 5 0 0");
    expected.insert(expected.end(), versions.begin(), versions.end());
    EXPECT_EQ(ScanCalls(), expected);

    ASSERT_EQ(table_.byDevCount, 2);
    EXPECT_EQ(Slot(0).byBus, 8);
    EXPECT_EQ(Slot(1).byBus, 5);
    for (int i = 0; i < 2; ++i) {
        EXPECT_EQ(Slot(i).bPresent, 1);
        EXPECT_EQ(Slot(i).bSelected, 1);
        EXPECT_EQ(Slot(i).nResult, 0);
        EXPECT_EQ(Bytes(Slot(i).abIcmVer, 10), std::vector<BYTE>(10, 0x01));
        EXPECT_EQ(Bytes(Slot(i).abXhciVer, 10), std::vector<BYTE>(10, 0x02));
        EXPECT_EQ(Bytes(Slot(i).abSbVer, 10), std::vector<BYTE>(10, 0x04));
        EXPECT_EQ(Bytes(Slot(i).abDpVer, 10), std::vector<BYTE>(10, 0x08));
        EXPECT_EQ(Bytes(Slot(i).abFwVer, 6), (std::vector<BYTE>{0x0F, 0x24, 0x11, 0x05, 0x10, 0x00}));
        // Both controllers keep the default status bytes, so both slots decode the same port
        // texts, compared verbatim.
        EXPECT_EQ(std::string(Slot(i).xhciPort[0].strSummary), "Connected.  MAX=SS Gen2x2,( Actual=Leacy SS Gen2x1  )");
        EXPECT_EQ(std::string(Slot(i).dpPort[0].strSummary),
                  "Tunneling, MAX=8.1G,2 Lane (Actual=8.1G PASS 1 Lan Flip)");
        EXPECT_EQ(std::string(Slot(i).dpPort[1].strSummary), "Not Connected. Max=8.1G, 4 Lane");
    }
    // Slot 0 is the default controller on bus 8 (identity EF 40 14); slot 1 is the changed one on
    // bus 5 (C2 23 14).
    EXPECT_STREQ(Slot(0).szSpiName, "W25Q80D");
    EXPECT_STREQ(Slot(1).szSpiName, "MX25V8035F");
    EXPECT_EQ(Slot(1).wSpiSizeKB, 1024);
    EXPECT_EQ(Slot(1).bSpiKnown, 1);
    // The default board 0x00 and chip 0xB1 give NRV7170 A1; the changed board 0x01 and chip 0xB9
    // give NRV7170L B7.
    EXPECT_EQ(std::string(Slot(0).strChipName), "NRV7170");
    EXPECT_EQ(std::string(Slot(0).strChipRev), "A1");
    EXPECT_EQ(std::string(Slot(1).strChipName), "NRV7170L");
    EXPECT_EQ(std::string(Slot(1).strChipRev), "B7");
    // One numbered "Find" line per accepted device, counting from 1.
    EXPECT_TRUE(Traced(": Scan218Dev: Find 1 7172."));
    EXPECT_TRUE(Traced(": Scan218Dev: Find 2 7172."));
    EXPECT_TRUE(Traced(":  : SetupDiGetDeviceInstanceId PCI\\VEN_1E7C&DEV_6D41&SUBSYS_00011E7C&REV_01\\4&8&0&0"));
    EXPECT_TRUE(Traced(":  : SPDRP_HARDWAREID  PCI\\VEN_1E7C&DEV_6D41&SUBSYS_00011E7C&REV_01 "));
    EXPECT_TRUE(Traced(":  : SPDRP_LOCATION_INFORMATION  PCI bus 8 "));
    EXPECT_TRUE(Traced(":  : SetupDiGetDeviceInfoListDetail 0"));
}

TEST_F(Scan, DefaultMachineHasItsTwoControllers) {
    // An empty description boots the default machine, whose controllers sit on buses 5 and 8 in
    // that enumeration order.
    Boot(json::object());
    ScanDevices();
    ASSERT_EQ(table_.byDevCount, 2);
    EXPECT_EQ(Slot(0).byBus, 5);
    EXPECT_EQ(Slot(1).byBus, 8);
    EXPECT_STREQ(Slot(0).szSpiName, "W25Q80D");
    EXPECT_STREQ(Slot(1).szSpiName, "MX25V8035F");
    EXPECT_EQ(std::string(Slot(1).dpPort[0].strSummary), "Alt, MAX=8.1G,4 Lane (Actual=8.1G PASS 1 Lan Flip)");
}

struct SkipCase {
    const char* name;
    json device;
    // Checked only when not null; some rejected devices leave no trace of their own.
    const char* trace;  // what the scan traces about the device, or null
};

class ScanSkip : public Scan, public ::testing::WithParamInterface<SkipCase> {};

// Devices that the scan passes over, each next to an accepted controller on bus 5.
TEST_P(ScanSkip, DeviceIsPassedOver) {
    const SkipCase& c = GetParam();
    // The card holds a controller on bus 8 too, so a skipped device at bus 8 is rejected by the
    // scan and not for lack of hardware; only bus 5 may fill slot 0.
    Boot(Machine(json::array({c.device, UpstreamPort(5)}), json::array({Controller(8), Controller(5)})));
    ScanDevices();
    EXPECT_EQ(table_.byDevCount, 1);
    EXPECT_EQ(Slot(0).byBus, 5);
    EXPECT_EQ(Slot(1).bPresent, 0);
    if (c.trace != nullptr) {
        EXPECT_TRUE(Traced(c.trace));
    }
}

INSTANTIATE_TEST_SUITE_P(
    Devices, ScanSkip,
    ::testing::ValuesIn(std::vector<SkipCase>{
        {"lower-case vendor", PciFunction("PCI\\VEN_1e7c&DEV_6D41&SUBSYS_00011E7C&REV_01", kUpstreamPort, 8, 0, 0),
         ":  there is a char is not Hex number[e], str=1e7c "},
        {"non-hex subsystem field",
         PciFunction("PCI\\VEN_1E7C&DEV_6D41&SUBSYS_0001XE7C&REV_01", kUpstreamPort, 8, 0, 0),
         ":  there is a char is not Hex number[X], str=XE7C "},
        {"leading zero", PciFunction("PCI\\VEN_01E7C&DEV_6D41&SUBSYS_00011E7C&REV_01", kUpstreamPort, 8, 0, 0),
         nullptr},
        {"id not accepted",
         PciFunction("PCI\\VEN_1E7C&DEV_6D46&SUBSYS_00011E7C&REV_01", "Norvane USB 3.20 eXtensible Host Controller", 8,
                     0, 0),
         nullptr},
        {"vendor of another row",
         PciFunction("PCI\\VEN_1022&DEV_6D41&SUBSYS_00011E7C&REV_01", kUpstreamPort, 8, 0, 0), nullptr},
        // Cut to a byte, bus 261 would be linked as bus 5.
        {"bus number beyond a byte", UpstreamPort(261), ":  : SPDRP_BUSNUMBER 261 out of range "},
    }),
    [](const ::testing::TestParamInfo<SkipCase>& info) {
        // gtest parameter names may hold only letters, digits and underscores; "lower-case vendor"
        // becomes "lower_case_vendor".
        std::string name = info.param.name;
        for (char& ch : name) if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
        return name;
    });

TEST_F(Scan, DeviceWithoutADescriptionKeyIsNotExaminedFurther) {
    // Right hardware id and a controller on bus 8, but the description differs from kUpstreamPort.
    Boot(Machine(json::array({PciFunction("PCI\\VEN_1E7C&DEV_6D41&SUBSYS_00011E7C&REV_01", "Norvane PCI Port", 8, 0,
                                          0)}),
                 json::array({Controller(8)})));
    ScanDevices();
    EXPECT_EQ(table_.byDevCount, 0);
    // Neither property is read once the description fails to match.
    EXPECT_FALSE(Traced("SPDRP_LOCATION_INFORMATION"));
    EXPECT_FALSE(Traced("SetupDiGetDeviceInstanceId"));
}

// The function comes from the first two characters of the address text, the device from the
// last two.
TEST_F(Scan, AddressTextsGiveDeviceAndFunction) {
    // Device 3, function 0 packs to address 0x30000; device 12, function 1 to 0xC0001.
    Boot(Machine(json::array({UpstreamPort(5, 3, 0), UpstreamPort(6, 12, 1)}),
                 json::array({Controller(5, 3, 0), Controller(6, 12, 1)})));
    const std::vector<std::string> calls = ScanCalls();
    ASSERT_EQ(table_.byDevCount, 2);
    EXPECT_EQ(Slot(0).byDev, 3);
    EXPECT_EQ(Slot(0).byFunc, 0);
    EXPECT_EQ(Slot(1).byDev, 12);
    EXPECT_EQ(Slot(1).byFunc, 1);
    EXPECT_EQ(calls.front(), "LinkNrvIODriver 5 3 0");
    // The first controller takes one link and five reads, indices 0 to 5, so index 6 is the second
    // controller's link.
    EXPECT_EQ(calls[6], "LinkNrvIODriver 6 12 1");
}

TEST_F(Scan, FailedVersionAndSpiReadsReadAs0xFF) {
    json controller = Controller(5);
    // A null version makes only that selector's read fail; the other selectors still read
    // normally.
    controller["versions"]["dp"] = nullptr;
    controller["spiId"] = nullptr;
    Boot(Machine(json::array({UpstreamPort(5)}), json::array({controller})));
    ScanDevices();
    ASSERT_EQ(table_.byDevCount, 1);
    EXPECT_EQ(Bytes(Slot(0).abDpVer, 10), std::vector<BYTE>(10, 0xFF));
    EXPECT_EQ(Bytes(Slot(0).abSbVer, 10), std::vector<BYTE>(10, 0x04));
    // A failed identity read leaves FF FF FF, which the part table does not hold, so the fallback
    // part (Unknown, 512 KB, type 0) is taken.
    EXPECT_EQ(Bytes(Slot(0).abSpiId, 3), std::vector<BYTE>(3, 0xFF));
    EXPECT_STREQ(Slot(0).szSpiName, "Unknown");
    EXPECT_EQ(Slot(0).wSpiSizeKB, 512);
    EXPECT_EQ(Slot(0).bySpiType, 0);
    EXPECT_EQ(Slot(0).bSpiKnown, 0);
}

// A slot whose status read fails keeps the texts of its last decoding; the rest is cleared.
TEST_F(Scan, SlotKeepsStaleTextsWhenItsStatusReadFails) {
    Boot(Machine(json::array({UpstreamPort(5)}), json::array({Controller(5)})));
    ScanDevices();
    // Removing both status strings makes the second scan's status reads fail.
    simpc::card().controllers()[0].xhciStatus.reset();
    simpc::card().controllers()[0].dpStatus.reset();
    // Set so the second scan shows it resets nResult to 0.
    Slot(0).nResult = 3;
    ScanDevices();
    ASSERT_EQ(table_.byDevCount, 1);
    EXPECT_EQ(Slot(0).nResult, 0);
    EXPECT_EQ(std::string(Slot(0).xhciPort[0].strSummary), "Connected.  MAX=SS Gen2x2,( Actual=Leacy SS Gen2x1  )");
    // Speed field still holds the value decoded in the first scan.
    EXPECT_EQ(Slot(0).xhciPort[0].bySpeedMax, 0x07);
    EXPECT_EQ(std::string(Slot(0).dpPort[0].strSummary), "Tunneling, MAX=8.1G,2 Lane (Actual=8.1G PASS 1 Lan Flip)");
}

// The read-out buffers are zero-filled once per scan and the board and chip reads share one: a
// stays empty, so no image is taken to fit it on a guess.
TEST_F(Scan, FailedChipReadsLeaveNoBytesOfThePreviousController) {
    json first = Controller(5);
    first["board"] = "0x00";
    first["chip"] = "0xB5";
    // Only bus 5 has a controller; the device on bus 8 enters the table with every read failing.
    Boot(Machine(json::array({UpstreamPort(5), UpstreamPort(8)}), json::array({first})));
    ScanDevices();
    ASSERT_EQ(table_.byDevCount, 2);
    EXPECT_EQ(std::string(Slot(0).strChipName), "NRV7170");
    EXPECT_EQ(std::string(Slot(0).strChipRev), "B3");
    EXPECT_EQ(std::string(Slot(1).strChipName), "NRV7170");
    // Slot 1's board and chip reads fail, yet a chip name is still set while the revision stays
    // empty.
    EXPECT_EQ(std::string(Slot(1).strChipRev), "");
    EXPECT_EQ(Bytes(Slot(1).abFwVer, 10), std::vector<BYTE>(10, 0xFF));
}

TEST_F(Scan, ChipRevisionOutsideTheTableIsEmpty) {
    json controller = Controller(5);
    // A chip byte the revision table does not hold.
    controller["chip"] = "0xBA";
    Boot(Machine(json::array({UpstreamPort(5)}), json::array({controller})));
    // Preset so the test shows the scan overwrites the revision with an empty text rather than
    // leaving it.
    Slot(0).strChipRev = "B0";
    ScanDevices();
    EXPECT_EQ(std::string(Slot(0).strChipRev), "");
}

TEST_F(Scan, FifthControllerIsLeftOut) {
    json devices = json::array();
    json controllers = json::array();
    // One more controller than there are slots when kMaxControllers is four, as the test name and
    // the bus 5 check below assume.
    for (int bus = 1; bus <= 5; ++bus) {
        devices.push_back(UpstreamPort(bus));
        controllers.push_back(Controller(bus));
    }
    Boot(Machine(devices, controllers));
    const std::vector<std::string> calls = ScanCalls();
    EXPECT_EQ(table_.byDevCount, kMaxControllers);
    for (int i = 0; i < kMaxControllers; ++i) EXPECT_EQ(Slot(i).byBus, i + 1);
    // The fifth device is never linked, so none of its reads happen either.
    for (const std::string& call : calls) EXPECT_NE(call, "LinkNrvIODriver 5 0 0");
    EXPECT_FALSE(Traced("Find 5 7172."));
}

TEST_F(Scan, UnboundLibraryIsNotCalledAndItsReadsCountAsFailed) {
    Boot(Machine(json::array({UpstreamPort(5)}), json::array({Controller(5)})));
    // Cleared after boot, so the scan makes no library call yet still records the matched device
    // with failure values.
    io_.m_bLoaded = false;
    EXPECT_TRUE(ScanCalls().empty());
    ASSERT_EQ(table_.byDevCount, 1);
    EXPECT_EQ(Bytes(Slot(0).abFwVer, 10), std::vector<BYTE>(10, 0xFF));
    EXPECT_STREQ(Slot(0).szSpiName, "Unknown");
}

TEST_F(Scan, HexTestTakesAStringOfAnyLength) {
    // Boots an empty machine so the hex check has a debug trace to write to.
    Boot(Machine(json::array(), json::array()));
    struct Case {
        std::string text;
        int result;
    };
    const Case cases[] = {
        {"", 0},
        {"0123456789ABCDEF", 0},
        {"1e7c", 253},
        {"6D4G", 253},
        {std::string(300, 'A'), 0},
        {std::string(300, 'A') + "z", 253},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(discovery::nCheckStringisHex(c.text.c_str()), c.result) << c.text;
    }
    // The trace carries the whole 301-character string, not a truncated copy.
    EXPECT_TRUE(Traced(std::string(":  there is a char is not Hex number[z], str=") + std::string(300, 'A') + "z "));
}

// Each registry type turns into its text; a missing or oversized property gives an empty one.
TEST_F(Scan, PropertyTextsByRegistryType) {
    // Bus 300 does not fit a byte, but the property text still shows it in full.
    json device = UpstreamPort(300, 3, 1);
    device["properties"]["Driver"] = 0x1234;
    // 5000 characters is oversized for the property buffer, so the text comes back empty.
    device["properties"]["LocationInformation"] = std::string(5000, 'L');
    device["properties"].erase("DeviceDesc");
    Boot(Machine(json::array({device}), json::array()));
    // Enumerates present devices of every class directly, without running the scan.
    HDEVINFO set = SetupDiGetClassDevsA(nullptr, "PCI", nullptr, DIGCF_PRESENT | DIGCF_ALLCLASSES);
    ASSERT_NE(set, INVALID_HANDLE_VALUE);
    SP_DEVINFO_DATA data = {};
    // cbSize must be set before SetupDiEnumDeviceInfo fills the record.
    data.cbSize = sizeof data;
    ASSERT_TRUE(SetupDiEnumDeviceInfo(set, 0, &data));
    struct Case {
        DWORD property;
        const char* text;
    };
    const Case cases[] = {
        {SPDRP_HARDWAREID, "PCI\\VEN_1E7C&DEV_6D41&SUBSYS_00011E7C&REV_01"},
        {SPDRP_BUSNUMBER, "300"},
        {SPDRP_ADDRESS, "1 3"},
        {SPDRP_DRIVER, "52"},
        {SPDRP_DEVICEDESC, ""},
        {SPDRP_LOCATION_INFORMATION, ""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(std::string(discovery::vGetSetupDiDeviceRegistryProperty(set, &data, c.property)), c.text)
            << c.property;
    }
    // The set is destroyed only after every property text has been compared, because each check
    // reads from it.
    SetupDiDestroyDeviceInfoList(set);
}

}  // namespace

// The simulated PC: machine descriptions, boot and shutdown, the disk's path mapping, the
// person's script, the clock and the transcript.
#include <dlfcn.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <numeric>
#include <sstream>

#include <gtest/gtest.h>

#include "unit/standin_card.h"

#include "simpc/card.h"
#include "simpc/clock.h"
#include "simpc/disk.h"
#include "simpc/host_process.h"
#include "simpc/machine.h"
#include "simpc/person.h"
#include "simpc/simpc.h"
#include "simpc/text.h"
#include "simpc/transcript.h"
#include "unit/machine_fixture.h"

namespace fs = std::filesystem;

namespace {

// Parses the text under the name "m.json" and returns the refusal's message, or "(accepted)" when
// parsing succeeds, so each case can be checked with one string comparison. Only DescriptionError
// is caught: any other exception leaves the function and fails the test that called it.
std::string description_error(const std::string& json) {
    try {
        simpc::parse_machine(json, "m.json");
    } catch (const simpc::DescriptionError& e) {
        return e.what();
    }
    return "(accepted)";
}

// One bad description paired with the exact single line its refusal must read.
struct BadDescription {
    const char* json;
    const char* line;
};

// Each refusal starts with the file name, then the path to the field (object keys joined by dots,
// list items by [index], "(top level)" when there is none), then the fault. The pid cases mark the
// edges of the range: 0 is below it, 4294967292 is a multiple of 4 but above 4294963200, and
// 4294967296 does not fit in 32 bits. A NUL inside a key is shown as \x00, so the line stays
// printable.
TEST(MachineDescription, FaultsAreOneLineNamingFileFieldAndFault) {
    const BadDescription cases[] = {
        {R"({"intruder": [{"at": "Sleep", "op": "delete", "path": "C:\\a"}]})", "m.json: intruder[0].at: expected Name#N"},
        {R"({"intruder": [{"at": "Sleep#1", "op": "move", "path": "C:\\a"}]})",
         "m.json: intruder[0].op: expected write, delete, rename or link"},
        {R"({"intruder": [{"at": "Sleep#1", "op": "write", "path": "C:\\a"}]})",
         "m.json: intruder[0]: missing field \"text\""},
        {R"({"intruder": [{"at": "Sleep#1", "op": "link", "path": "C:\\a", "target": ""}]})",
         "m.json: intruder[0].target: expected a path"},
        {R"({"card": {"controllers": [{}, {"spiId": "EF 40"}]}})",
         "m.json: card.controllers[1].spiId: expected 3 bytes, got 2"},
        {R"({"card": {"controllers": [{"versions": {"fw": "0F 24 11 05 10 00 00 00 00"}}]}})",
         "m.json: card.controllers[0].versions.fw: expected 10 bytes, got 9"},
        {R"({"card": {"controllers": [{"xhciStatus": "01 05 05 FF FF 00 FF F"}]}})",
         "m.json: card.controllers[0].xhciStatus: odd number of hexadecimal digits in \"F\""},
        {R"({"card": {"controllers": [{"dpStatus": "01 00 34 3C FF FF 34 XY"}]}})",
         "m.json: card.controllers[0].dpStatus: not hexadecimal: \"XY\""},
        {R"({"card": {"controllers": [{"spiId": 239}]}})",
         "m.json: card.controllers[0].spiId: expected hex bytes such as \"0F 25 07\""},
        {R"({"card": {"controllers": [{"chip": "B1"}]}})",
         "m.json: card.controllers[0].chip: expected a number or a hexadecimal text such as \"0x1F\""},
        {R"({"card": {"controllers": [{"dev": 32}]}})", "m.json: card.controllers[0].dev: out of range (0 to 31)"},
        {R"({"tempPath": 5})", "m.json: tempPath: expected a text"},
        {R"({"clock": "fast"})", "m.json: clock: expected \"virtual\" or \"real\""},
        {R"({"registry": [{"key": "K", "name": "N", "type": "REG_DWORD", "data": "1"}]})",
         "m.json: registry[0].data: expected a whole number"},
        {R"({"registry": [{"key": "K", "name": "N", "type": "REG_QWORD", "data": 1}]})",
         "m.json: registry[0].type: expected \"REG_DWORD\", \"REG_SZ\" or \"REG_BINARY\""},
        {R"({"files": [{"path": "D:\\x.txt"}]})",
         "m.json: files[0].path: expected an absolute path on drive C: such as \"C:\\\\Tools\\\\\""},
        {R"({"files": [{"path": "C:\\a\\..\\..\\x.txt"}]})", "m.json: files[0].path: the path climbs above the drive"},
        {R"({"currentDir": "C:\\x/../.."})", "m.json: currentDir: the path climbs above the drive"},
        {R"({"tempPath": "C:/Temp/../../"})", "m.json: tempPath: the path climbs above the drive"},
        {R"({"files": [{"path": "C:\\a\u0000b.txt"}]})",
         "m.json: files[0].path: a name holds a character that Windows does not allow"},
        {R"({"program": "C:\\Tools\\v|t.exe"})", "m.json: program: a name holds a character that Windows does not allow"},
        {R"({"processes": [{"name": "a.exe"}]})", "m.json: processes[0]: missing field \"pid\""},
        {R"({"card": {"controllers": [{"flashImage": "/dev/zero"}]}})",
         "m.json: card.controllers[0].flashImage: not a regular file"},
        {R"({"card": {"controllers": [{}, {"flashImage": "/nonexistent/fw.rom"}]}})",
         "m.json: card.controllers[1].flashImage: no such file"},
        {R"({"processes": [{"pid": 0, "name": "a.exe"}]})", "m.json: processes[0].pid: out of range (4 to 4294963200)"},
        {R"({"processes": [{"pid": 4294967292, "name": "a.exe"}]})",
         "m.json: processes[0].pid: out of range (4 to 4294963200)"},
        {R"({"processes": [{"pid": 4294967296, "name": "a.exe"}]})",
         "m.json: processes[0].pid: out of range (4 to 4294963200)"},
        {R"({"processes": [{"pid": 10, "name": "a.exe"}]})", "m.json: processes[0].pid: expected a multiple of 4"},
        {R"({"processes": [{"pid": 8, "name": "a.exe"}, {"pid": 12, "name": "b.exe"}, {"pid": 8, "name": "c.exe"}]})",
         "m.json: processes[2].pid: already the pid of processes[0]"},
        {R"({"processes": [{"pid": 8, "name": "a.exe", "holds": {"releaseAtMs": 5}}]})",
         "m.json: processes[0].holds: missing field \"name\""},
        {R"({"processes": [{"pid": 8, "name": "a.exe", "holds": {"name": "M", "sddl": "D:(A;;GA;;;SY"}}]})",
         "m.json: processes[0].holds.sddl: expected a security descriptor such as \"D:P(A;;GA;;;SY)(A;;GA;;;BA)\""},
        {R"({"processes": [{"pid": 8, "name": "a.exe", "self": true, "holds": {"name": "M"}}]})",
         "m.json: processes[0].holds: the running program holds nothing at boot"},
        {R"({"processes": [{"pid": 8, "name": "a.exe", "holds": {"name": "M"}}, {"pid": 12, "name": "b.exe", "holds": {"name": "M"}}]})",
         "m.json: processes[1].holds.name: already held by processes[0]"},
        {R"({"devices": [{"instanceId": "X", "properties": {"BusNumber": -1}}]})",
         "m.json: devices[0].properties.BusNumber: out of range (0 to 4294967295)"},
        {R"({"mcfg": {"hex": "00", "entries": []}})",
         "m.json: mcfg: expected {\"hex\": ...}, {\"entries\": [...]} or null"},
        {R"({"pd": {"notifierRuning": []}})", "m.json: pd.notifierRuning: unknown field"},
        {R"({"pd": {"notifiers": [{"name": "Bell.exe"}]}})", "m.json: pd.notifiers[0]: missing field \"installPath\""},
        {R"([1])", "m.json: (top level): expected an object"},
        {R"({"mcfg": {"entries": [{"base": -1}]}})", "m.json: mcfg.entries[0].base: out of range (0 to 18446744073709551615)"},
        {R"({"card": {"controllers": [{"board": 256}]}})", "m.json: card.controllers[0].board: out of range (0 to 255)"},
        {R"({"card": {"controllers": [{"chip": "0x100"}]}})", "m.json: card.controllers[0].chip: out of range (0 to 255)"},
        {R"({"tempPath": 1e999})", "m.json: not valid JSON: number overflow parsing '1e999'"},
        {R"({"ab\u0000c": 1})", "m.json: ab\\x00c: unknown field"},
        {R"({"devices": [{"instanceId": "X", "properties": {"Bus\u0000Number": true}}]})",
         "m.json: devices[0].properties.Bus\\x00Number: expected a text, a list of texts or a number"},
        {R"({"registry": [{"key": "K", "name": "N", "type": "REG_SZ", "data": [[[1]]]}]})",
         "m.json: registry[0].data: expected a text"},
    };
    // Streams the JSON on failure so the report names the case that broke.
    for (const auto& c : cases) EXPECT_EQ(description_error(c.json), c.line) << c.json;
}

// Paths are stored in one normal form: forward slashes become backslashes, the drive letter is
// made upper case, doubled separators and "." are dropped, and ".." removes the part before it. So
// "C:\a\..\b" becomes "C:\b\". Folder fields always end with a backslash, and a file entry keeps a
// trailing separator because it names a folder.
TEST(MachineDescription, PathsAreKeptAsWindowsReadsThem) {
    const auto m = simpc::parse_machine(
        R"({"tempPath": "c:/Temp//x/./", "currentDir": "C:\\a\\..\\b", "files": [{"path": "C:\\d/e/"}]})", "m.json");
    EXPECT_EQ(m.tempPath, "C:\\Temp\\x\\");
    EXPECT_EQ(m.currentDir, "C:\\b\\");
    EXPECT_EQ(m.files.at(0).path, "C:\\d\\e\\") << "a trailing separator still names a folder";
}

// Input built to be huge or deep still gives one short line that names the field.
TEST(MachineDescription, HugeOrDeepInputGivesOneShortLine) {
    // At 100000 characters the value is far longer than the 300-character limit checked below, so
    // any value echoed into the message must be cut.
    const std::string longText(100000, 'Z');
    const struct {
        std::string json;
        // Matched only as a prefix, because the part after a cut may be filled in any way.
        std::string start;  // the line up to where a long value is cut
    } cases[] = {
        {std::string(100000, '[') + std::string(100000, ']'), "m.json: not valid JSON: nested deeper than 64 levels"},
        {R"({"tempPath": )" + std::string(100, '[') + "1" + std::string(100, ']') + "}",
         "m.json: not valid JSON: nested deeper than 64 levels"},
        {R"({"card": {"controllers": [{"spiId": ")" + longText + R"("}]}})",
         "m.json: card.controllers[0].spiId: not hexadecimal: \"ZZZZ"},
        {R"({")" + longText + R"(": 1})", "m.json: ZZZZ"},
        {R"({"files": [{"path": "C:\\)" + longText + R"(\n"}]})",
         "m.json: files[0].path: a name holds a character that Windows does not allow"},
    };
    // rfind(start, 0) == 0 is a test that the line begins with the prefix. The three-character
    // string is built with an explicit length so that the NUL is one of the characters searched
    // for; a plain literal would stop at the NUL.
    for (const auto& c : cases) {
        const std::string line = description_error(c.json);
        EXPECT_EQ(line.rfind(c.start, 0), 0u) << line;
        EXPECT_LE(line.size(), 300u) << line;
        EXPECT_EQ(line.find_first_of(std::string("\n\r\0", 3)), std::string::npos) << line;
    }
    // Even after the key is cut with "...", the fault must still appear after it.
    EXPECT_NE(description_error(R"({")" + longText + R"(": 1})").find("...: unknown field"), std::string::npos)
        << "a long key is cut, the fault stays";
}

// The parser's own message for broken JSON may point at a place spread over several input lines,
// but the refusal must still come out as one line.
TEST(MachineDescription, BadJsonIsOneLine) {
    const std::string line = description_error("{\n  \"tempPath\": \n}");
    EXPECT_EQ(line.rfind("m.json: not valid JSON: ", 0), 0u) << line;
    EXPECT_EQ(line.find('\n'), std::string::npos) << line;
}

// Any field left out falls back to default_machine(). A controller given only "bus" gets the
// controller defaults: chip 0xB1, no spiId, no icm version, firmware read from its image, and
// fwUpdateResult 1. tempPath "C:\T" gains its trailing backslash.
TEST(MachineDescription, OmittedFieldsComeFromTheDefaultMachineAndControllerDefaults) {
    const simpc::Machine m = simpc::parse_machine(
        R"({"card": {"controllers": [{"bus": 9}]}, "pd": {"flashToolResult": 3}, "tempPath": "C:\\T"})", "m.json");
    const simpc::Machine d = simpc::default_machine();
    EXPECT_EQ(m.tempPath, "C:\\T\\");
    EXPECT_EQ(m.currentDir, d.currentDir);
    EXPECT_EQ(m.devices.size(), d.devices.size());
    EXPECT_EQ(m.card.loadDriverResults, d.card.loadDriverResults);
    EXPECT_EQ(m.pd.notifierRunning, d.pd.notifierRunning);
    EXPECT_EQ(m.pd.flashToolResult, 3);
    ASSERT_EQ(m.card.controllers.size(), 1u);
    const simpc::ControllerDesc& c = m.card.controllers[0];
    EXPECT_EQ(c.bus, 9);
    EXPECT_EQ(c.chip, 0xB1);
    EXPECT_FALSE(c.spiId);
    EXPECT_FALSE(c.versions.icm);
    EXPECT_TRUE(c.versions.fwFromImage);
    EXPECT_EQ(c.fwUpdateResult, 1);
}

// A hex field may mix packed and spaced digits: "0F2507082000 00 00 00 00" reads as 10 bytes. An
// explicit null leaves the field empty. Giving "fw" turns fwFromImage off. Lower-case hex text for
// chip is accepted, and "mcfg": null removes the table.
TEST(MachineDescription, VersionsAndNullsAreRead) {
    const simpc::Machine m = simpc::parse_machine(
        R"({"card": {"controllers": [{"versions": {"icm": null, "fw": "0F2507082000 00 00 00 00"},
                                      "spiId": null, "xhciStatus": null, "board": 1, "chip": "0xb9"}]},
            "mcfg": null})",
        "m.json");
    const simpc::ControllerDesc& c = m.card.controllers.at(0);
    EXPECT_FALSE(c.versions.icm);
    EXPECT_FALSE(c.versions.fwFromImage);
    EXPECT_EQ(c.versions.fw, (simpc::Bytes{0x0F, 0x25, 0x07, 0x08, 0x20, 0, 0, 0, 0, 0}));
    EXPECT_EQ(c.board, 1);
    EXPECT_EQ(c.chip, 0xB9);
    EXPECT_FALSE(c.xhciStatus);
    EXPECT_FALSE(m.mcfg);
}

// The default card has controllers on buses 5 and 8 with different SPI ids. Its 60-byte table
// starts with "MCFG" and has 60 at offset 4 and 1 at offset 8.
TEST(MachineDescription, DefaultMachineHasTwoControllersAndAValidMcfgTable) {
    const simpc::Machine d = simpc::default_machine();
    ASSERT_EQ(d.card.controllers.size(), 2u);
    EXPECT_EQ(d.card.controllers[0].bus, 5);
    EXPECT_EQ(d.card.controllers[1].bus, 8);
    EXPECT_NE(d.card.controllers[0].spiId, d.card.controllers[1].spiId);
    ASSERT_TRUE(d.mcfg);
    const simpc::Bytes& t = *d.mcfg;
    ASSERT_EQ(t.size(), 60u);
    EXPECT_EQ(std::string(t.begin(), t.begin() + 4), "MCFG");
    EXPECT_EQ(t[4], 60);
    EXPECT_EQ(t[8], 1);
    // The sum starts from an int, so it adds the bytes without wrapping. A valid table's 60 bytes
    // add up to a multiple of 256.
    EXPECT_EQ(std::accumulate(t.begin(), t.end(), 0) % 256, 0) << "checksum";
    EXPECT_EQ(simpc::Bytes(t.begin() + 44, t.begin() + 56),
              (simpc::Bytes{0x00, 0x00, 0x00, 0xE0, 0, 0, 0, 0, 0, 0, 0, 255}));
}

// The base may be given as a JSON number or as hex text, and either form must reach the full 64
// bits; 18446744073709551615 is 2^64 - 1.
TEST(MachineDescription, McfgBaseIsA64BitAddressAsNumberOrHexText) {
    const struct {
        const char* base;
        uint64_t address;
    } cases[] = {
        {"3758096384", 0xE0000000u},
        {"\"0xE0000000\"", 0xE0000000u},
        {"18446744073709551615", 0xFFFFFFFFFFFFFFFFu},
        {"\"0xFFFFFFFFFFFFFFFF\"", 0xFFFFFFFFFFFFFFFFu},
    };
    for (const auto& c : cases) {
        const auto m = simpc::parse_machine(std::string(R"({"mcfg": {"entries": [{"base": )") + c.base + "}]}}", "m.json");
        ASSERT_TRUE(m.mcfg) << c.base;
        uint64_t read = 0;
        // Rebuilds the base from bytes 44 to 51, treating byte 51 as the most significant. For
        // 0xE0000000, byte 47 is 0xE0 and the other seven are 0.
        for (int i = 7; i >= 0; --i) read = read << 8 | m.mcfg->at(44 + i);
        EXPECT_EQ(read, c.address) << c.base;
    }
}

// A fresh simulated PC on a temporary root for each test.
class SimPc : public MachineTest {};

// A file entry with "text" is written with that text, one with no text becomes an empty file, and
// one ending in a backslash becomes a folder. The Temp and Tools folders exist even though the
// description names neither. The hidden file reads 0x2, the folder 0x10, the plain file 0x80 and
// the missing file 0xFFFFFFFF, with the name matched in any case. A read-only folder refuses
// writes at any depth beneath it, but not in a sibling whose name only begins with the same
// letters.
TEST_F(SimPc, BootLaysOutTheDescribedDisk) {
    boot(R"({"files": [
        {"path": "C:\\Data\\Deep\\note.txt", "text": "hello", "hidden": true},
        {"path": "C:\\Locked\\", "readOnly": true},
        {"path": "C:\\Tools\\empty.bin"}]})");
    EXPECT_TRUE(fs::is_directory(root_ / "C/Users/user/AppData/Local/Temp"));
    EXPECT_TRUE(fs::is_directory(root_ / "C/Tools"));
    std::ifstream note(root_ / "C/Data/Deep/note.txt");
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(note), {}), "hello");
    EXPECT_EQ(fs::file_size(root_ / "C/Tools/empty.bin"), 0u);
    EXPECT_EQ(simpc::attributes("C:\\Data\\Deep\\note.txt"), 0x2u);
    EXPECT_EQ(simpc::attributes("c:\\data\\deep"), 0x10u);
    EXPECT_EQ(simpc::attributes("C:\\Tools\\empty.bin"), 0x80u);
    EXPECT_EQ(simpc::attributes("C:\\Tools\\none.bin"), 0xFFFFFFFFu);
    EXPECT_TRUE(simpc::write_refused_in("C:\\Locked\\x.txt"));
    EXPECT_TRUE(simpc::write_refused_in("C:\\LOCKED\\sub\\x.txt"));
    EXPECT_FALSE(simpc::write_refused_in("C:\\Lockedness\\x.txt"));
    EXPECT_EQ(simpc::machine().program, "C:\\Tools\\tool.exe");
}

// Attributes set through simpc on a file made directly on the host are still there after a
// shutdown and a second boot on the same root, and are looked up without regard to case.
TEST_F(SimPc, AttributesOutliveTheRunOnTheSameRoot) {
    boot();
    std::ofstream(root_ / "C/Tools/left.dll") << "x";
    simpc::set_attributes("C:\\Tools\\left.dll", 0x2);
    simpc::shutdown(0);
    boot();
    EXPECT_EQ(simpc::attributes("C:\\TOOLS\\LEFT.DLL"), 0x2u);
}

// A root left damaged by hand or by a crash is refused with one line naming what is wrong.
TEST_F(SimPc, DamagedReusedRootIsRefusedWithOneLine) {
    const struct {
        const char* file;     // under the root
        // A null content plants a folder, which the attribute file's reader must refuse like bad
        // content.
        const char* content;  // nullptr: a folder
        // A line starting with "/" is checked after the root path has been put in front of it. Any
        // other line starts with the description's name as the fixture passes it.
        std::string line;     // the start of the refusal, after the root
    } cases[] = {
        {"attributes.json", "{\"c:\\\\x\": 2", "/attributes.json: (top level): not an object of attributes"},
        {"attributes.json", "[2]", "/attributes.json: (top level): not an object of attributes"},
        {"attributes.json", "{\"c:\\\\x\": \"hidden\"}", "/attributes.json: c:\\x: expected attribute bits"},
        {"attributes.json", "{\"c:\\\\x\": -1}", "/attributes.json: c:\\x: expected attribute bits"},
        {"attributes.json", nullptr, "/attributes.json: (top level): not an object of attributes"},
        {"C", "a file where the drive's folder belongs", "/C: (top level): cannot lay out the disk: "},
        {"C/Tools", "a file where the current folder belongs", "test description: currentDir: cannot lay out the disk: "},
    };
    // Each case wipes the root, plants exactly one damaged entry and boots. Only the start of the
    // message is compared, since the layout refusals go on with the host's error text.
    for (const auto& c : cases) {
        fs::remove_all(root_);
        fs::create_directories((root_ / c.file).parent_path());
        if (c.content) {
            std::ofstream(root_ / c.file) << c.content;
        } else {
            fs::create_directories(root_ / c.file);
        }
        try {
            boot();
            ADD_FAILURE() << c.file << " accepted";
        } catch (const simpc::DescriptionError& e) {
            const std::string line = e.what();
            const std::string expected = c.line[0] == '/' ? root_.string() + c.line : c.line;
            EXPECT_EQ(line.rfind(expected, 0), 0u) << line;
        }
        // A refused boot must leave the simulated PC not booted, so the next case and the next
        // test start clean.
        EXPECT_FALSE(simpc::booted());
    }
}

// Without a root given, boot_with makes a temporary one, and shutdown deletes it. The transcript
// file gets the recorded events, then a "calls" event with the counts, then "exit" with the code
// and the clock. busy_ms moves the clock by 250 without recording an event, which is why "exit"
// shows 250 ms.
TEST_F(SimPc, ShutdownRecordsTheExitAndATemporaryRootGoes) {
    // The process id in the name keeps parallel test runs from writing to the same file.
    const fs::path transcriptFile = fs::temp_directory_path() / ("simpc-transcript-" + std::to_string(getpid()));
    simpc::Options options;
    options.transcriptPath = transcriptFile.string();
    simpc::boot_with("{}", options);
    const fs::path temporary = simpc::root();
    EXPECT_TRUE(fs::is_directory(temporary / "C"));
    simpc::record({{"ev", "debug"}, {"text", "one"}});
    simpc::busy_ms(250);  // the card busy, not a wait: no event, but the clock moves
    simpc::shutdown(-1);
    EXPECT_FALSE(fs::exists(temporary));
    std::ifstream file(transcriptFile);
    std::string first, second, third;
    std::getline(file, first);
    std::getline(file, second);
    std::getline(file, third);
    EXPECT_EQ(nlohmann::json::parse(first), (nlohmann::json{{"ev", "debug"}, {"text", "one"}}));
    EXPECT_EQ(nlohmann::json::parse(second), (nlohmann::json{{"ev", "calls"}, {"counts", nlohmann::json::object()}}));
    EXPECT_EQ(nlohmann::json::parse(third), (nlohmann::json{{"ev", "exit"}, {"code", -1}, {"ms", 250}}));
    EXPECT_EQ(simpc::transcript().back()["code"], -1) << "kept in memory after shutdown";
    fs::remove(transcriptFile);

    // The in-memory transcript outlives shutdown, but the next boot clears it.
    boot();  // a second boot in the same process starts afresh
    EXPECT_TRUE(simpc::transcript().empty());
}

// on_reset is registered only once: the static initialiser runs on the first pass through this
// test. armed limits the recording to this test's shutdown, so hooks left registered stay silent
// in later tests. The order checked is: reset hook, then "calls", then "exit".
TEST_F(SimPc, ResetsRunAtShutdownBeforeTheExitEvent) {
    static bool armed = false;
    static bool once = (simpc::on_reset([] {
                            if (armed) simpc::record({{"ev", "debug"}, {"text", "reset"}});
                        }),
                        true);
    (void)once;
    armed = true;
    boot();
    simpc::shutdown(0);
    armed = false;
    ASSERT_EQ(simpc::transcript().size(), 3u);
    EXPECT_EQ(simpc::transcript()[0]["text"], "reset");
    EXPECT_EQ(simpc::transcript()[1]["ev"], "calls");
    EXPECT_EQ(simpc::transcript()[2]["ev"], "exit");
}

// loadDriverResults are used one per load, in order. Here the first load returns 2 and the second
// 0. Before any load, start() gives 0. link(5) finds the controller on bus 5. reboot_on with
// another root drops the driver and the link, and starts counting load results from the first
// again.
TEST_F(StandinCard, EveryBootStartsWithTheDescribedCard) {
    const fs::path firstRoot = root_;
    boot(R"({"card": {"loadDriverResults": [2, 0]}})");
    EXPECT_EQ(start(), 0) << "no driver before the first load";
    EXPECT_EQ(load(), 2);
    EXPECT_EQ(link(5), 1);
    EXPECT_EQ(chip(), 1);
    EXPECT_EQ(load(), 0) << "the second load takes the second result";
    EXPECT_EQ(chip(), 1) << "a failed load keeps the driver and the link";

    reboot_on(firstRoot.string() + "-fresh");
    EXPECT_EQ(start(), 0) << "the first boot's driver is gone";
    EXPECT_EQ(chip(), 0) << "the first boot's link is gone";
    EXPECT_EQ(load(), 2) << "load results count from the start again";
    EXPECT_EQ(link(7), 0) << "no controller on bus 7";
    EXPECT_EQ(chip(), 0) << "a failed link leaves none linked";
    fs::remove_all(firstRoot);
}

// Programming the controller on bus 8 (controllers[1]) changes only that controller's flash, and
// only for later boots on the same root. The parsed description keeps the firmware it was given.
TEST_F(StandinCard, ProgrammedFlashOutlivesTheRunOnTheSameRootOnly) {
    const std::vector<uint8_t> described{0x0F, 0x24, 0x11, 0x05, 0x10, 0x00, 0, 0, 0, 0};
    const std::vector<uint8_t> written{0x0F, 0x25, 0x07, 0x08, 0x20, 0x00, 0, 0, 0, 0};
    std::vector<uint8_t> image(64, 0x5A);
    // The image holds six version bytes at offset 7. firmware() returns them followed by four zero
    // bytes, which gives the 10 in "written".
    std::copy(written.begin(), written.begin() + 6, image.begin() + 7);
    const fs::path firstRoot = root_;
    boot(R"({"card": {"loadDriverResults": [2, 0]}})");
    ASSERT_EQ(load(), 2);
    ASSERT_EQ(link(8), 1);
    EXPECT_EQ(firmware(), described);
    ASSERT_EQ(update(image), 1);
    EXPECT_EQ(firmware(), written);
    EXPECT_EQ(simpc::machine().card.controllers[1].versions.fw, described) << "the description stays as read";

    reboot_on(firstRoot);
    ASSERT_EQ(load(), 2);
    ASSERT_EQ(link(8), 1);
    EXPECT_EQ(firmware(), written) << "the same root keeps the flash";
    ASSERT_EQ(link(5), 1);
    EXPECT_EQ(firmware(), described) << "only the programmed controller changed";

    reboot_on(firstRoot.string() + "-fresh");
    ASSERT_EQ(load(), 2);
    ASSERT_EQ(link(8), 1);
    EXPECT_EQ(firmware(), described) << "another root has the described flash";
    fs::remove_all(firstRoot);
}

// The version read takes only the six bytes at offset 7: a flash that changed into something that
// cannot be read to its end (a FIFO) fails the read instead of hanging it.
TEST_F(StandinCard, FirmwareReadTakesOnlyTheVersionBytesOfTheFlash) {
    // Cases for the flash: a FIFO, a folder (the root itself), a file that stops partway through
    // the version bytes, and an empty one. "0123456" is 7 bytes long, so the version starts at
    // offset 7. A missing version byte reads 0xFF, as an erased part would: the short file gives
    // 0xFF in the sixth place, and the empty file gives six 0xFF.
    const fs::path fifo = root_.string() + "-fifo.rom";
    const fs::path image = root_.string() + "-image.rom";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    std::ofstream(image, std::ios::binary) << "0123456" << "\x0F\x25\x07\x08\x20" << '\0';
    // A flash written up to the middle of its version bytes, and one just erased.
    const fs::path shortImage = root_.string() + "-short.rom";
    std::ofstream(shortImage, std::ios::binary) << "0123456" << "\x0F\x25\x07\x08\x20";
    const fs::path erased = root_.string() + "-erased.rom";
    std::ofstream(erased, std::ios::binary).flush();
    const struct {
        fs::path flash;
        std::vector<uint8_t> firmware;  // empty: the read fails
    } cases[] = {
        {image, {0x0F, 0x25, 0x07, 0x08, 0x20, 0x00, 0, 0, 0, 0}},
        {fifo, {}},
        {root_, {}},
        {shortImage, {0x0F, 0x25, 0x07, 0x08, 0x20, 0xFF, 0, 0, 0, 0}},
        {erased, {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0, 0, 0, 0}},
    };
    boot(R"({"card": {"loadDriverResults": [2]}})");
    ASSERT_EQ(load(), 2);
    ASSERT_EQ(link(5), 1);
    for (const auto& c : cases) {
        // Points the linked controller at the case's file and sets fwFromImage, so that firmware()
        // reads the file instead of the stored version.
        simpc::ControllerState& flashed = *simpc::card().linked();
        flashed.flashImage = c.flash.string();
        flashed.versions.fwFromImage = true;
        EXPECT_EQ(firmware(), c.firmware) << c.flash;
    }
    fs::remove(fifo);
    fs::remove(image);
    fs::remove(shortImage);
    fs::remove(erased);
}

// SIMPC_DRAW "0" gives false and "1" gives true. An empty or unset variable leaves the choice open
// (nullopt), and any other value is refused. unsetenv at the end keeps the setting out of later
// tests.
TEST(SimPcOptions, DrawSwitchIsZeroOrOne) {
    const std::pair<const char*, std::optional<bool>> accepted[] = {{"0", false}, {"1", true}, {"", std::nullopt}};
    for (const auto& [value, expected] : accepted) {
        setenv("SIMPC_DRAW", value, 1);
        EXPECT_EQ(simpc::options_from_environment("tool").drawDialogs, expected) << value;
    }
    setenv("SIMPC_DRAW", "yes", 1);
    EXPECT_THROW(simpc::options_from_environment("tool"), simpc::DescriptionError);
    unsetenv("SIMPC_DRAW");
    EXPECT_EQ(simpc::options_from_environment("tool").drawDialogs, std::nullopt);
}

// Existing host names are matched without regard to case and returned as they are spelled on disk;
// new parts are kept as written. Relative paths start from the current folder, C:\Tools\. ".."
// stops at the drive root. A NUL, a "?", another drive or a UNC path gives no host path at all.
TEST_F(SimPc, PathsMapCaseInsensitivelyOntoExistingNames) {
    boot(R"({"files": [{"path": "C:\\Tools\\PDcheck.ini", "text": "0"}]})");
    EXPECT_EQ(simpc::host_path("C:\\Tools\\PDCheck.ini"), root_ / "C/Tools/PDcheck.ini");
    EXPECT_EQ(simpc::host_path("c:/TOOLS/pdcheck.INI"), root_ / "C/Tools/PDcheck.ini");
    EXPECT_EQ(simpc::host_path("PDCHECK.ini"), root_ / "C/Tools/PDcheck.ini") << "relative to the current folder";
    EXPECT_EQ(simpc::host_path("C:\\tools\\New\\File.TXT"), root_ / "C/Tools/New/File.TXT");
    EXPECT_EQ(simpc::host_path("..\\Windows\\.\\x"), root_ / "C/Windows/x");
    EXPECT_EQ(simpc::host_path("\\Users"), root_ / "C/Users");
    EXPECT_EQ(simpc::host_path("C:\\..\\etc\\passwd"), root_ / "C/etc/passwd") << "\"..\" stops at the root";
    EXPECT_EQ(simpc::host_path("..\\..\\x"), root_ / "C/x");
    EXPECT_EQ(simpc::host_path("C:\\x/../.."), root_ / "C");
    // The explicit length of 12 keeps the NUL and the "b" after it in the string.
    EXPECT_FALSE(simpc::host_path(std::string("C:\\Tools\\a\0b", 12)));
    EXPECT_FALSE(simpc::host_path("C:\\Tools\\what?.txt"));
    EXPECT_FALSE(simpc::host_path("D:\\x"));
    EXPECT_FALSE(simpc::host_path("\\\\server\\share\\x"));
    EXPECT_EQ(simpc::full_path("sub\\x.txt"), "C:\\Tools\\sub\\x.txt");
    EXPECT_EQ(simpc::full_path("C:\\A\\b\\..\\c\\"), "C:\\A\\c\\");
}

// Standard input replaced by an empty stream, so that nobody is at a terminal.
class NoTerminal {
public:
    // Keeps a duplicate of the real standard input, then puts /dev/null on descriptor 0 and closes
    // the extra descriptor that open returned.
    NoTerminal() : saved_(dup(STDIN_FILENO)) {
        const int empty = open("/dev/null", O_RDONLY);
        dup2(empty, STDIN_FILENO);
        close(empty);
    }
    // Puts the saved standard input back and closes the duplicate. Copying is deleted so that this
    // happens exactly once.
    ~NoTerminal() {
        dup2(saved_, STDIN_FILENO);
        close(saved_);
    }
    NoTerminal(const NoTerminal&) = delete;
    NoTerminal& operator=(const NoTerminal&) = delete;

private:
    int saved_;
};

// The script is split at commas, each entry is trimmed and lower-cased, and empty entries are
// skipped. "ok" is handed over even though it is not one of the choices, because checking the word
// is left to the asker. Once the entries run out, standard input is empty, so no answer comes.
TEST_F(SimPc, ScriptActionsAreTakenInOrderThenNobodyAnswers) {
    NoTerminal noTerminal;
    boot("{}", {.script = " Yes, ok ,,dblclick:2:3"});
    const std::vector<std::string> choices = {"yes", "no"};
    EXPECT_EQ(simpc::next_action("msgbox", "Q?", choices), "yes");
    EXPECT_EQ(simpc::next_action("msgbox", "Q?", choices), "ok") << "the asker judges the word";
    EXPECT_EQ(simpc::next_action("dialog", "", {"dblclick:ROW:COL"}), "dblclick:2:3");
    EXPECT_EQ(simpc::next_action("msgbox", "Q?", choices), std::nullopt);
}

// With the virtual clock, each sleep moves now_ms by its length and records one "sleep" event:
// 1000 + 500 gives 1500.
TEST_F(SimPc, VirtualClockCountsSleeps) {
    boot();
    simpc::sleep_ms(1000);
    simpc::sleep_ms(500);
    EXPECT_EQ(simpc::now_ms(), 1500u);
    const auto sleeps = simpc::events("sleep");
    ASSERT_EQ(sleeps.size(), 2u);
    EXPECT_EQ(sleeps[1], (nlohmann::json{{"ev", "sleep"}, {"ms", 500}}));
}

struct PathSplit {
    const char* path;
    const char* folder;
    const char* name;
};

// The folder part keeps its last separator, which may be either slash, or just "C:" when there is
// none. A name with no separator has an empty folder.
TEST(Text, PathsSplitAtEitherSlashOrTheDrive) {
    const PathSplit cases[] = {
        {"C:\\Tools\\tool.exe", "C:\\Tools\\", "tool.exe"},
        {"C:\\Tools\\sub/x.exe", "C:\\Tools\\sub/", "x.exe"},
        {"C:x.exe", "C:", "x.exe"},
        {"PSAPI.DLL", "", "PSAPI.DLL"},
        {"C:\\Temp\\", "C:\\Temp\\", ""},
        {"", "", ""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(simpc::folder_of(c.path), c.folder) << c.path;
        EXPECT_EQ(simpc::file_name_of(c.path), c.name) << c.path;
    }
}

// Only ASCII letters are folded. \xC4 and \xE4 differ by the ASCII case bit, yet they still do not
// match.
TEST(Text, CaseFoldsAsciiOnly) {
    EXPECT_EQ(simpc::fold_case("C:\\Tools\\PDcheck.INI"), "c:\\tools\\pdcheck.ini");
    EXPECT_TRUE(simpc::same_ignoring_case("Chimewell.EXE", "chimewell.exe"));
    EXPECT_FALSE(simpc::same_ignoring_case("Chimewell.exe", "Chimewell.ex"));
    EXPECT_FALSE(simpc::same_ignoring_case("\xC4.exe", "\xE4.exe")) << "bytes above ASCII are not letters";
}

// Signal 0 only checks that the process exists, so a failing case here harms nobody; kill(-1)
// with a real signal would reach every process of the user. Every signal the simulated PC sends
// goes through this one function.
TEST(HostProcess, NoSignalGoesToAnIdThatIsNotPositive) {
    // Ids that are not positive are refused before any signal is sent. The test's own pid with
    // signal 0 succeeds.
    for (const pid_t pid : {pid_t{-1}, pid_t{0}, pid_t{-2}}) {
        EXPECT_FALSE(simpc::signal_host_process(pid, 0)) << pid;
    }
    EXPECT_TRUE(simpc::signal_host_process(getpid(), 0));
}

// The refusal's prefix is the path given to load_machine, and a relative flashImage is resolved in
// the description's own folder. The number 1 for "clock" fails earlier, on its type ("expected a
// text"), than the text "fast" does.
TEST(MachineFile, LoadNamesTheFileAndResolvesImagesBesideIt) {
    const fs::path folder = fs::temp_directory_path() / ("simpc-desc-" + std::to_string(getpid()));
    fs::create_directories(folder);
    std::ofstream(folder / "m.json") << R"({"card": {"controllers": [{"flashImage": "fw.rom"}]}})";
    std::ofstream(folder / "fw.rom") << "image";
    std::ofstream(folder / "bad.json") << R"({"clock": 1})";
    EXPECT_EQ(simpc::load_machine((folder / "m.json").string()).card.controllers.at(0).flashImage,
              (folder / "fw.rom").string());
    try {
        simpc::load_machine((folder / "bad.json").string());
        ADD_FAILURE() << "accepted";
    } catch (const simpc::DescriptionError& e) {
        EXPECT_EQ(std::string(e.what()), (folder / "bad.json").string() + ": clock: expected a text");
    }
    EXPECT_THROW(simpc::load_machine((folder / "none.json").string()), simpc::DescriptionError);
    try {
        simpc::load_machine(folder.string());
        ADD_FAILURE() << "a folder accepted";
    } catch (const simpc::DescriptionError& e) {
        EXPECT_EQ(std::string(e.what()), folder.string() + ": (top level): a folder, not a file");
    }
    fs::remove_all(folder);
}

// An image beside the description that could never be read to its end (a folder, a FIFO) or is
// larger than any flash part is refused when the description is read.
TEST(MachineFile, FlashImagesAreRegularFilesOfAtMost16MiB) {
    // The limit is inclusive: exactly 16 MiB is accepted and one byte more is refused. Writing one
    // byte and then resizing gives files of that size without filling them.
    const fs::path folder = fs::temp_directory_path() / ("simpc-flash-" + std::to_string(getpid()));
    fs::create_directories(folder / "folder.rom");
    ASSERT_EQ(mkfifo((folder / "fifo.rom").c_str(), 0600), 0);
    constexpr uintmax_t kLimit = 16 * 1024 * 1024;
    for (const auto& [name, size] : {std::pair{"max.rom", kLimit}, std::pair{"big.rom", kLimit + 1}}) {
        std::ofstream(folder / name).put('x');
        fs::resize_file(folder / name, size);  // sparse: costs no disk
    }
    const struct {
        const char* image;
        std::string fault;  // "" when accepted
    } cases[] = {
        {"max.rom", ""},
        {"big.rom", "larger than 16777216 bytes"},
        {"folder.rom", "not a regular file"},
        {"fifo.rom", "not a regular file"},
        {"none.rom", "no such file"},
    };
    const std::string description = (folder / "m.json").string();
    for (const auto& c : cases) {
        // Each case rewrites the description to point at its image. A case is accepted exactly
        // when its fault is empty, and a refusal must end in exactly that fault.
        std::ofstream(description) << R"({"card": {"controllers": [{"flashImage": ")" << c.image << R"("}]}})";
        try {
            simpc::load_machine(description);
            EXPECT_EQ(c.fault, "") << c.image << " accepted";
        } catch (const simpc::DescriptionError& e) {
            EXPECT_EQ(std::string(e.what()), description + ": card.controllers[0].flashImage: " + c.fault) << c.image;
        }
    }
    fs::remove_all(folder);
}

}  // namespace

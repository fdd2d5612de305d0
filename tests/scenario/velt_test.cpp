// velt whole, on described machines, checked through the transcript.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "scenario/program_run.h"
#include "scenario/velt_checks.h"

namespace {

using nlohmann::json;
using scenario::ProgramRun;
using namespace scenario::velt;

std::string crc32_hex(const std::string& bytes) {
    uint32_t crc = 0xFFFFFFFF;
    for (unsigned char byte : bytes) {
        crc ^= byte;
        for (int bit = 0; bit < 8; ++bit) crc = (crc & 1) ? (crc >> 1) ^ 0xEDB88320 : crc >> 1;
    }
    char text[9];
    std::snprintf(text, sizeof text, "%08X", static_cast<unsigned>(crc ^ 0xFFFFFFFF));
    return text;
}

constexpr char kRestartQuestion[] = "Update or erase successfully. Reboot now?";

// The default machine: the payload written hidden, the library bound, the driver loaded and
// started, both controllers updated and shown with the firmware now running; the restart offer
// declined, the close box ends the dialog.
TEST(Velt, UpdatesBothControllersOfTheDefaultMachine) {
    const ProgramRun run(VELT_EXE, json::object(), "no,close");

    ASSERT_EQ(run.exitCode, 0) << run.err();
    EXPECT_EQ(texts(run.of("msgbox"), "text"), std::vector<std::string>{kRestartQuestion});
    for (const char* name : {"nrviodll.dll", "RemoteUSB4.ps1", "nrvfilter64.sys", "nrvfilter64.inf",
                             "nrvfilter64.cat", "devconAMD64.exe", "NRVXu717FW.rom"}) {
        bool hidden = false;
        for (const json& e : run.of("file")) {
            hidden = hidden || (e["op"] == "attributes" && e["path"] == std::string(kWorkDir) + name &&
                                e["attributes"] == kHiddenArchive && e["ok"] == true);
        }
        EXPECT_TRUE(hidden) << name;
    }
    const std::vector<std::string> calls = texts(run.of("io"), "call");
    ASSERT_GE(calls.size(), 3u);
    const std::vector<std::string> startup(calls.begin(), calls.begin() + 3);
    EXPECT_EQ(startup, (std::vector<std::string>{"UnloadNrvIODriver", "LoadNrvIODriver", "StartNrvIODriver"}));

    const auto dialogs = run.of("dialog");
    ASSERT_EQ(dialogs.size(), 2u);
    EXPECT_EQ(dialogs[0]["when"], "shown");
    EXPECT_EQ(dialogs[0]["caption"], "Norvane 717x Auto Firmware Upgrade Tool v4.13");
    const json& rows = dialogs[0]["table"]["rows"];
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0][1]["text"], "05");
    EXPECT_EQ(rows[0][5]["text"], "W25Q80D");
    EXPECT_EQ(rows[1][1]["text"], "08");
    EXPECT_EQ(rows[1][5]["text"], "MX25V8035F");
    for (const json& row : rows) {
        EXPECT_EQ(row[4]["text"], "Update fw pass");
        EXPECT_EQ(row[4]["bk"], 0x00FFFF80);
        EXPECT_EQ(row[7]["text"], "0F2507_0820_00");  // the carried image's version, now running
    }
    // Each controller got the whole carried image with the chip-erase opcode; the flash holds it.
    const auto writes = run.of("io");
    std::vector<json> updates;
    for (const json& e : writes) {
        if (e["call"] == "fwUpdate") updates.push_back(e);
    }
    ASSERT_EQ(updates.size(), 2u);
    for (const json& update : updates) {
        EXPECT_EQ(update["args"][0], 0xC7);
        EXPECT_EQ(update["args"][1], 409848);
        EXPECT_EQ(update["result"], 1);
    }
    for (const char* flash : {"flash-05-00-0.rom", "flash-08-00-0.rom"}) {
        EXPECT_EQ(crc32_hex(scenario::read_text(run.folder / "root" / "card" / flash)), updates[0]["args"][2]) << flash;
    }
    EXPECT_EQ(dialogs[0]["progress"]["max"], 2);
    EXPECT_EQ(dialogs[0]["progress"]["pos"], 2);
    EXPECT_EQ(dialogs[0]["progress"]["barColor"], 0x00FF8000);
    EXPECT_EQ(dialogs[1]["when"], "closed");
    EXPECT_NE(run.out().find("Norvane 717x Auto Firmware Upgrade Tool v4.13"), std::string::npos);

    // A result display: the Reboot box still set, the slot boxes hidden, OK usable.
    EXPECT_TRUE(control(dialogs[0], kRebootBox).checked);
    for (int slot = 0; slot < 4; ++slot) EXPECT_FALSE(control(dialogs[0], kSlotBoxes[slot]).visible) << slot;
    EXPECT_TRUE(control(dialogs[0], kOkButton).visible);
    EXPECT_TRUE(control(dialogs[0], kOkButton).enabled);
}

struct RunCase {
    const char* name;
    json machine;
    const char* script;
    std::vector<std::string> boxes;   // the message boxes, in order
    std::vector<std::string> status;  // the "Status" cells shown
    std::vector<int> opcodes;         // the erase opcodes the writer was called with
    unsigned barColor;
};

class VeltUpdateRun : public ::testing::TestWithParam<RunCase> {};

TEST_P(VeltUpdateRun, ShowsEachOutcome) {
    const RunCase& c = GetParam();
    const ProgramRun run(VELT_EXE, c.machine, c.script);
    // A declined downgrade is no failure; a refused or failed write is.
    const bool failed = std::any_of(c.status.begin(), c.status.end(),
                                    [](const std::string& s) { return s.find(" fail") != std::string::npos; });
    ASSERT_EQ(exit_code(run), failed ? kFailed : 0) << run.err();
    EXPECT_EQ(texts(run.of("msgbox"), "text"), c.boxes);
    std::vector<int> opcodes;
    for (const json& e : run.of("io")) {
        if (e["call"] == "fwUpdate") opcodes.push_back(e["args"][0]);
    }
    EXPECT_EQ(opcodes, c.opcodes);
    const auto dialogs = run.of("dialog");
    ASSERT_FALSE(dialogs.empty());
    std::vector<std::string> status;
    for (const json& row : dialogs[0]["table"]["rows"]) status.push_back(row[4]["text"]);
    EXPECT_EQ(status, c.status);
    EXPECT_EQ(dialogs[0]["progress"]["barColor"], c.barColor);
    EXPECT_EQ(dialogs[0]["progress"]["pos"], dialogs[0]["progress"]["max"]);
}

constexpr unsigned kBlue = 0x00FF8000;
constexpr unsigned kRed = 0x000000FF;
const std::string kNotMatch = "FW not match!!";
const std::string kNewer = "FW running version is newer.\n\n continue to update?";


INSTANTIATE_TEST_SUITE_P(
    Machines, VeltUpdateRun,
    ::testing::Values(
        RunCase{"SecondRevisionDoesNotFit",
                card(json::array({controller(5), controller(8, {{"chip", "0xB2"}})})),
                "no",
                {kNotMatch, kRestartQuestion},
                {"Update fw pass", "Update fw fail"},
                {0xC7},
                kBlue},
        RunCase{"UnreadableVersionDowngradeDeclined",
                card(json::array({controller(5, {{"versions", {{"fw", nullptr}}}}), controller(8)})),
                "no,no",
                {kNewer, kRestartQuestion},
                {"Out of definitions", "Update fw pass"},
                {0xC7},
                kBlue},
        // A port whose controller cannot be read has no revision: no image is taken to fit it.
        RunCase{"UnreadControllerIsRefused",
                card(json::array({controller(5)})),
                "no",
                {kNotMatch, kRestartQuestion},
                {"Update fw pass", "Update fw fail"},
                {0xC7},
                kBlue},
        RunCase{"WriterFails",
                card(json::array({controller(5, {{"fwUpdateResult", 4}}), controller(8, {{"fwUpdateResult", 0}})})),
                "",
                {},
                {"Update fw fail", "Update fw fail"},
                {0xC7, 0xC7},
                kRed},
        RunCase{"NoController", {{"devices", json::array()}, {"card", {{"controllers", json::array()}}}}, "", {},
                {"None"}, {}, kRed},
        // Every part of command set 4 is smaller than the image: that one is refused unwritten.
        RunCase{"UnknownPartWrittenPartTooSmallRefused",
                card(json::array({controller(5, {{"spiId", "12 34 56"}}), controller(8, {{"spiId", "BF 48 BF"}})})),
                "no",
                {kRestartQuestion},
                {"Update fw pass", "Update fw fail"},
                {0xC7},
                kBlue}),
    [](const ::testing::TestParamInfo<RunCase>& info) { return std::string(info.param.name); });

std::vector<json> writes(const ProgramRun& run) {
    std::vector<json> found;
    for (const json& e : run.of("io")) {
        if (e["call"] == "fwUpdate") found.push_back(e);
    }
    return found;
}

std::vector<std::string> status_shown(const ProgramRun& run) {
    std::vector<std::string> status;
    for (const json& e : run.of("dialog")) {
        if (e["when"] != "shown") continue;
        for (const json& row : e["table"]["rows"]) status.push_back(row[1]["text"].get<std::string>() + " " +
                                                                    row[4]["text"].get<std::string>());
    }
    return status;
}

// The flash writing mark and the flash writes of a run, in order.
std::vector<std::string> mark_and_writes(const ProgramRun& run) {
    std::vector<std::string> seen;
    for (const json& e : run.events) {
        if (e["ev"] == "io" && e["call"] == "fwUpdate") {
            seen.push_back("write");
        } else if (e["ev"] == "object" && e["op"] == "create") {
            seen.push_back(e["ok"] == false ? "create fails " + e["error"].dump()
                                            : e["existed"] == true ? "create existed" : "create");
        } else if (e["ev"] == "object" && e["op"] == "wait") {
            const std::string result = e["result"];
            const std::string waited = result == "timeout" ? " after " + e["ms"].dump() : " after waiting";
            seen.push_back("wait " + result + (e["ms"] == 0 ? "" : waited));
        } else if (e["ev"] == "object" && e["op"] == "release") {
            seen.push_back(e["pid"] == 900 ? "900 lets go at " + e["ms"].dump() : "release");
        }
    }
    return seen;
}

struct WriterCase {
    const char* name;
    json holder;        // null: no other process holds the mark
    const char* faults;
    std::vector<std::string> seen;  // mark_and_writes
};

class VeltWriter : public ::testing::TestWithParam<WriterCase> {};

// The run holds the mark from before its first write to after its last, opened by SYSTEM and the
// administrators only; it waits for another holder, and writes nothing without the mark.
TEST_P(VeltWriter, HoldsTheMarkWhileItWritesOrWritesNothing) {
    const WriterCase& c = GetParam();
    json machine = json::object();
    if (!c.holder.is_null()) {
        machine["processes"] = {{{"pid", 900}, {"name", "other.exe"}, {"holds", c.holder}}};
    }
    const bool wrote = std::count(c.seen.begin(), c.seen.end(), "write") > 0;
    // The restart is offered after a pass only.
    const ProgramRun run(VELT_EXE, machine, wrote ? "no,ok" : "ok", "", "", c.faults);
    ASSERT_EQ(exit_code(run), wrote ? 0 : kFailed) << run.err();
    EXPECT_EQ(mark_and_writes(run), c.seen);
    for (const json& e : run.of("object")) {
        EXPECT_EQ(e["name"], "Global\\velt.flash-writing");
        if (e["op"] == "create") {
            EXPECT_EQ(e["dacl"], json::array({"allow SY", "allow BA"}));
        }
    }
    const std::string outcome = wrote ? "Update fw pass" : "Update fw fail";
    EXPECT_EQ(status_shown(run), (std::vector<std::string>{"05 " + outcome, "08 " + outcome}));
    EXPECT_EQ(traced(run, "vUpdate: Error!! bSts = 4"), !wrote);
}

INSTANTIATE_TEST_SUITE_P(
    Mark, VeltWriter,
    ::testing::Values(
        WriterCase{"Alone", nullptr, "", {"create", "wait owned", "write", "write", "release"}},
        WriterCase{"AfterAnotherHolder",
                   {{"name", "Global\\velt.flash-writing"}, {"releaseAtMs", 5000}},
                   "",
                   {"create existed", "wait timeout", "900 lets go at 5000", "wait owned after waiting", "write", "write",
                    "release"}},
        WriterCase{"HeldPastTheLimit",
                   {{"name", "Global\\velt.flash-writing"}},
                   "",
                   {"create existed", "wait timeout", "wait timeout after 600000"}},
        // One that this copy may not open is no mark of its own.
        WriterCase{"NotOpenable",
                   {{"name", "Global\\velt.flash-writing"}, {"sddl", "D:P(A;;GA;;;SY)"}},
                   "",
                   {"create fails 5"}},
        // The first two descriptors are the work folders'.
        WriterCase{"NoDescriptor", nullptr, "ConvertStringSecurityDescriptorToSecurityDescriptorA#3", {}},
        WriterCase{"NotCreated", nullptr, "CreateMutexA#1", {}},
        // The first wait is for the window that shows velt is working.
        WriterCase{"WaitFails", nullptr, "WaitForSingleObject#2", {"create"}}),
    [](const ::testing::TestParamInfo<WriterCase>& info) { return std::string(info.param.name); });

// Nothing written, nothing marked.
TEST(Velt, ChipListingTakesNoMark) {
    const ProgramRun run(VELT_EXE, json::object(), "ok", "/V");
    ASSERT_EQ(run.exitCode, 0) << run.err();
    EXPECT_TRUE(run.of("object").empty());
}

// The upstream port of bus 8 cannot be enabled again: the controller behind it answers no read,
// so it has no revision the image fits, and it is refused unwritten while bus 5 is updated.
TEST(Velt, ControllerWhosePortStaysDisabledIsNotFlashed) {
    json machine = json::parse(scenario::read_text(DEFAULT_MACHINE_JSON));
    json& devices = machine["devices"];
    const auto port = std::find_if(devices.begin(), devices.end(), [](const json& d) {
        return d["instanceId"] == "PCI\\VEN_1E7C&DEV_6D41&SUBSYS_00011E7C&REV_01\\4&16E4A92&0&0010";
    });
    ASSERT_NE(port, devices.end());
    (*port)["enableResult"] = 0x17;
    const ProgramRun run(VELT_EXE, {{"devices", devices}}, "ok,no,ok");
    ASSERT_EQ(exit_code(run), kFailed) << run.err();
    EXPECT_NE(run.err().find("CM_Enable_DevNode failed with error code 23"), std::string::npos);
    EXPECT_EQ(texts(run.of("msgbox"), "text"), (std::vector<std::string>{kNotMatch, kRestartQuestion}));
    EXPECT_EQ(status_shown(run), (std::vector<std::string>{"05 Update fw pass", "08 Update fw fail"}));
    ASSERT_EQ(writes(run).size(), 1u);
    EXPECT_TRUE(std::filesystem::exists(run.folder / "root" / "card" / "flash-05-00-0.rom"));
    EXPECT_FALSE(std::filesystem::exists(run.folder / "root" / "card" / "flash-08-00-0.rom"));
}

// Bus 5's part is known and holds 64 KiB: the image is refused before anything is written. Bus
// 8's part is unknown to velt, which writes as always; the part, of 64 KiB too, takes what fits
// and the write fails there.
TEST(Velt, ImageLargerThanTheFlashPart) {
    const ProgramRun run(VELT_EXE,
                         card(json::array({controller(5, {{"spiId", "C2 20 10"}}), controller(8, {{"spiId", "12 34 10"}})})),
                         "ok");
    ASSERT_EQ(exit_code(run), kFailed) << run.err();
    EXPECT_TRUE(run.of("msgbox").empty()) << "no pass, no restart offer";
    EXPECT_TRUE(traced(run, "vUpdate: Error!! bSts = 4"));
    EXPECT_EQ(status_shown(run), (std::vector<std::string>{"05 Update fw fail", "08 Update fw fail"}));
    const std::vector<json> written = writes(run);
    ASSERT_EQ(written.size(), 1u);
    EXPECT_EQ(written[0]["result"], 0);
    EXPECT_FALSE(std::filesystem::exists(run.folder / "root" / "card" / "flash-05-00-0.rom"));
    EXPECT_EQ(std::filesystem::file_size(run.folder / "root" / "card" / "flash-08-00-0.rom"), 0x10000u);
}

// The close box after a start-up that stopped before the library was bound: the restore pass has
// nothing to switch on, no library is released, and the payload's deletions find what was written.
TEST(Velt, CloseBoxAfterAnEarlyStopCleansUpWhatThereIs) {
    const ProgramRun run(VELT_EXE, {{"hiddenResources", {{{"type", "EXFLIE"}, {"name", 143}}}}}, "close");
    EXPECT_EQ(exit_code(run), kFailed) << run.err();
    EXPECT_TRUE(run.machine_values_set().empty());
    EXPECT_TRUE(run.of("io").empty());
    std::vector<std::string> deleted;
    for (const json& e : run.of("file")) {
        if (e["op"] == "delete" && e["ok"] == true) deleted.push_back(e["path"]);
    }
    // The start deletes nothing that is there; the close path deletes the library it wrote.
    EXPECT_EQ(deleted, std::vector<std::string>{std::string(kWorkDir) + "nrviodll.dll"});
}

// Without its dialog template velt cannot run; it says so and ends with -1, not as a success.
TEST(Velt, MissingDialogTemplateIsReportedAndEndsWithFailure) {
    const ProgramRun run(VELT_EXE, {{"hiddenResources", {{{"type", 5}, {"name", 5}}}}});
    EXPECT_EQ(run.exitCode, -1) << run.err();
    EXPECT_EQ(texts(run.of("msgbox"), "text"),
              std::vector<std::string>{"Create dialog fail. Please close the tool and try it again."});
    EXPECT_TRUE(traced(run, "CveltApp::InitInstance"));
    EXPECT_TRUE(run.of("dialog").empty());
    EXPECT_TRUE(run.of("io").empty());
}

TEST(Velt, UnusableDescriptionEndsBeforeTheProgramStarts) {
    const ProgramRun run(VELT_EXE, {{"card", {{"controllers", {{{"spiId", "EF 40"}}}}}}});
    EXPECT_EQ(run.exitCode, 2);
    const std::string err = run.err();
    EXPECT_NE(err.find("machine.json"), std::string::npos) << err;
    EXPECT_NE(err.find("spiId"), std::string::npos) << err;
    EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;
    EXPECT_TRUE(run.events.empty());
}

// A run whose transcript cannot be kept is no success: a file that cannot be opened ends it before
// it starts, a write that fails later makes the exit code 2; either way with one line.
TEST(Velt, LostTranscriptIsOneLineAndExitCodeTwo) {
    const struct {
        std::string transcript;
        std::string line;
    } cases[] = {
        {"/nonexistent-folder/t.jsonl", "SIMPC_TRANSCRIPT: cannot write /nonexistent-folder/t.jsonl: No such file or directory\n"},
        {"/dev/full", "SIMPC_TRANSCRIPT: cannot write /dev/full: No space left on device; the transcript is incomplete\n"},
    };
    for (const auto& c : cases) {
        const ProgramRun run(VELT_EXE, json::object(), "", "", c.transcript);
        EXPECT_EQ(run.exitCode, 2) << c.transcript;
        const std::string err = run.err();
        EXPECT_NE(err.find(c.line), std::string::npos) << err;
        EXPECT_EQ(err.find("SIMPC_TRANSCRIPT"), err.rfind("SIMPC_TRANSCRIPT")) << "one line: " << err;
    }
}

}  // namespace

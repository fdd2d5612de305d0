// velt's start-up whole: the order of its steps on the default machine, each way it stops, the
// single-instance check and the chip listing.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "scenario/program_run.h"
#include "scenario/velt_checks.h"

namespace {

using nlohmann::json;
using scenario::ProgramRun;
using namespace scenario::velt;

// One label per thing the run did to the machine or showed, in order, repeats folded.
std::vector<std::string> steps(const ProgramRun& run) {
    std::vector<std::string> labels;
    auto add = [&labels](const std::string& label) {
        if (labels.empty() || labels.back() != label) labels.push_back(label);
    };
    for (const json& e : run.events) {
        const std::string ev = e["ev"];
        if (is_log_file(e)) continue;
        if (ev == "file" && e["op"] == "write") {
            add("write payload");
        } else if (ev == "file" && e["op"] == "delete" && e["ok"] == true) {
            add("delete payload");
        } else if (ev == "registry" && !ProgramRun::is_change_record(e)) {
            const bool hub = std::string(e["key"]).find("ROOT_HUB30") != std::string::npos;
            // A function's flag goes with its disable (1) or its enable (0).
            if (!hub) add(e["data"] == 0 ? "enable" : "disable");
            else add(e["data"] == 0 ? "hubs off" : "hubs on");
        } else if (ev == "shell") {
            add("removal script");
        } else if (ev == "device") {
            const bool root = e["instanceId"] == "HTREE\\ROOT\\0";
            add(e["op"] == "reenumerate" ? (root ? "reenumerate tree" : "restart functions") : std::string(e["op"]));
        } else if (ev == "io") {
            const std::string call = e["call"];
            add(call == "UnloadNrvIODriver" ? "unload driver"
                : call == "LoadNrvIODriver" ? "load driver"
                : call == "StartNrvIODriver" ? "start driver"
                : call == "fwUpdate"         ? "write flash"
                                             : "read controllers");
        } else if (ev == "debug" && std::string(e["text"]).find("PciEcamInit_WINAPI") != std::string::npos) {
            add("mcfg");
        } else if (ev == "process" && e["op"] == "terminate") {
            add("end process " + e["pid"].dump());
        } else if (ev == "msgbox") {
            add("ask: " + std::string(e["text"]));
        } else if (ev == "dialog") {
            add(e["when"]);
        } else if (ev == "exit") {
            add("exit " + e["code"].dump());
        }
    }
    return labels;
}

constexpr char kRestartQuestion[] = "Update or erase successfully. Reboot now?";

TEST(VeltStartUp, TakesItsStepsInOrderOnTheDefaultMachine) {
    const ProgramRun run(VELT_EXE, json::object(), "no,ok");
    ASSERT_EQ(run.exitCode, 0) << run.err();
    EXPECT_EQ(steps(run), (std::vector<std::string>{
                              "write payload", "hubs off", "removal script", "remove", "disable", "unload driver",
                              "delete payload", "write payload", "load driver", "enable", "start driver", "reenumerate tree", "mcfg",
                              "read controllers", "write flash", "read controllers", "write flash",
                              "read controllers", std::string("ask: ") + kRestartQuestion, "shown", "hubs on",
                              "unload driver", "delete payload", "closed", "exit 0"}));
}


// The start-up up to the IO driver load, as the default machine sees it. The driver's files are
// written after the runtime DLL's copy in the work folder is deleted.
const std::vector<std::string> kToDriverLoad = {"write payload", "hubs off",       "removal script", "remove",
                                                "disable",       "unload driver",  "delete payload", "write payload",
                                                "load driver"};
const std::vector<std::string> kDriverReady = {"enable", "start driver", "reenumerate tree", "mcfg",
                                               "read controllers"};
// What the close box or OK does after a start-up that had power saving switched off.
const std::vector<std::string> kCleanUp = {"hubs on", "unload driver", "delete payload", "closed", "exit 0"};
// The same after a stop's message: the run failed.
const std::vector<std::string> kStopCleanUp = {"hubs on", "unload driver", "delete payload", "closed", "exit 1603"};

std::vector<std::string> joined(std::initializer_list<std::vector<std::string>> parts) {
    std::vector<std::string> all;
    for (const auto& part : parts) all.insert(all.end(), part.begin(), part.end());
    return all;
}

// A driver that does not get ready ends the program with -1 without a close path; the functions
// are put back before the message (the removed ones by re-enumerating the tree), the rest after.
const std::vector<std::string> kDriverNotReady =
    joined({kToDriverLoad,
            {"unload driver", "enable", "reenumerate tree",
             "ask: Load IO Driver fail. Please close the tool and try it again.", "hubs on", "unload driver",
             "delete payload", "exit -1"}});

// The controller with every version read failing (set, not merged: null removes in a merge).
json without_version_reads(json c) {
    c["versions"] = {{"icm", nullptr}, {"xhci", nullptr}, {"sb", nullptr}, {"dp", nullptr}, {"fw", nullptr}};
    return c;
}

struct StopCase {
    const char* name;
    json machine;
    const char* faults;
    const char* arguments;
    std::vector<std::string> steps;  // the close box ends a dialog that opens
};

class VeltStartUpStop : public ::testing::TestWithParam<StopCase> {};

// Five levels of sixty characters: a temp path of 308 characters, beyond the 260 of the buffer.
std::string too_long_temp_path() {
    std::string path = "C:\\";
    for (int level = 0; level < 5; ++level) path += std::string(60, 't') + "\\";
    return path;
}

// Each stop says why and leaves in force what the steps before it did, but for the card's functions,
// which a stop after their disable puts back before it says why; the dialog that opens is locked
// and shows no controller, and the close paths undo the rest.
TEST_P(VeltStartUpStop, LeavesInForceWhatTheEarlierStepsDid) {
    const StopCase& c = GetParam();
    const ProgramRun run(VELT_EXE, c.machine, "close", c.arguments, "", c.faults);
    EXPECT_EQ(steps(run), c.steps);
    const auto dialogs = run.of("dialog");
    if (!dialogs.empty()) {
        expect_locked(dialogs[0]);
        EXPECT_EQ(dialogs[0]["table"]["rows"].size(), 0u);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Steps, VeltStartUpStop,
    ::testing::Values(
        StopCase{"ExtractDll",
                 {{"hiddenResources", {{{"type", "EXFLIE"}, {"name", 131}}}}},
                 "",
                 "",
                 {"ask: Extract DLL fail. Please close the tool and try it again.", "shown", "closed", "exit 1603"}},
        StopCase{"TempPathTooLong",
                 {{"tempPath", too_long_temp_path()}},
                 "",
                 "",
                 {"ask: Extract DLL fail. Please close the tool and try it again.", "shown", "closed", "exit 1603"}},
        // The first load is the process status library's.
        StopCase{"LoadDll",
                 json::object(),
                 "LoadLibraryA#2",
                 "",
                 {"write payload", "ask: Load DLL fail. Please close the tool and try it again.", "shown",
                  "delete payload", "closed", "exit 1603"}},
        // The tree is searched again, so that the xHCI functions the script removed are back, and
        // their root hubs with them, switched on at the close.
        StopCase{"ExtractIoDriver",
                 {{"hiddenResources", {{{"type", "EXFLIE"}, {"name", 134}}}}},
                 "",
                 "",
                 {"write payload", "hubs off", "removal script", "remove", "disable", "unload driver",
                  "delete payload", "write payload", "enable", "reenumerate tree",
                  "ask: Extract IO Driver fail. Please close the tool and try it again.", "shown", "hubs on",
                  "unload driver", "delete payload", "closed", "exit 1603"}},
        StopCase{"LoadIoDriver",
                 {{"card", {{"loadDriverResults", {0}}}}},
                 "",
                 "",
                 kDriverNotReady},
        // Any answer but 1 and 2 is a driver that is not ready.
        StopCase{"LoadIoDriverOtherAnswer",
                 {{"card", {{"loadDriverResults", {3}}}}},
                 "",
                 "",
                 kDriverNotReady},
        StopCase{"HardwareRead",
                 card(json::array({without_version_reads(controller(5)), controller(8)})),
                 "",
                 "",
                 joined({kToDriverLoad, kDriverReady,
                         {"ask: Read hardware IO fail. Please close the tool and try it again.", "shown"}, kStopCleanUp})},
        // Only the failure: no listing.
        StopCase{"HardwareReadWithListing",
                 card(json::array({without_version_reads(controller(5))})),
                 "",
                 "/V",
                 joined({kToDriverLoad, kDriverReady,
                         {"ask: Read hardware IO fail. Please close the tool and try it again.", "shown"}, kStopCleanUp})}),
    [](const ::testing::TestParamInfo<StopCase>& info) { return std::string(info.param.name); });

// A driver that wants the PCI functions restarted is asked once more; its second answer is not
// examined and the run goes on.
TEST(VeltStartUp, RestartsTheFunctionsWhenTheDriverAsksAndGoesOn) {
    const ProgramRun run(VELT_EXE, {{"card", {{"loadDriverResults", {2, 0}}}}}, "no,ok");
    EXPECT_EQ(run.exitCode, 0) << run.err();
    EXPECT_EQ(steps(run), joined({kToDriverLoad, {"restart functions", "load driver"}, kDriverReady,
                                  {"write flash", "read controllers", "write flash", "read controllers",
                                   std::string("ask: ") + kRestartQuestion, "shown"},
                                  kCleanUp}));
    EXPECT_TRUE(traced(run, "g_LoaDll.LoadNrvIODriver return, bRes=2 "));
}

struct ListingCase {
    const char* name;
    json machine;
    const char* arguments;
    std::string message;
    std::vector<std::string> after;  // the steps after the listing: the OK path
};

// The dialog ends inside its start-up, before it is shown.
const std::vector<std::string> kOkPath = {"hubs on", "unload driver", "delete payload", "exit 0"};

class VeltListing : public ::testing::TestWithParam<ListingCase> {};

// "/V" anywhere in the command line, in any case: the chips listed, then the OK path; no update.
TEST_P(VeltListing, ListsTheChipsThenCleansUpAndEnds) {
    const ListingCase& c = GetParam();
    const ProgramRun run(VELT_EXE, c.machine, "", c.arguments);
    EXPECT_EQ(run.exitCode, 0) << run.err();
    const auto boxes = run.of("msgbox");
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0]["text"], c.message);
    EXPECT_EQ(boxes[0]["type"], 0x30);  // OK, exclamation icon
    const std::vector<std::string> seen = steps(run);
    const auto listed = std::find(seen.begin(), seen.end(), "ask: " + c.message);
    ASSERT_NE(listed, seen.end());
    EXPECT_EQ(std::vector<std::string>(listed + 1, seen.end()), c.after);
    EXPECT_EQ(std::count(seen.begin(), seen.end(), "write flash"), 0);
}

INSTANTIATE_TEST_SUITE_P(
    Machines, VeltListing,
    ::testing::Values(
        ListingCase{"TwoVariants",
                    card(json::array({controller(5), controller(8, {{"board", "0x01"}, {"chip", "0xB2"}})})), "/V",
                    "NRV7170 A1\r\nNRV7170L B0\r\n", kOkPath},
        // A revision code outside the table leaves the revision empty.
        ListingCase{"UnknownRevisionLowerCase", card(json::array({controller(5, {{"chip", "0x20"}}), controller(8)})),
                    "-x /v", "NRV7170 \r\nNRV7170 A1\r\n", kOkPath},
        ListingCase{"NoController", {{"devices", json::array()}, {"card", {{"controllers", json::array()}}}}, "/V",
                    "can not found device.", {"unload driver", "delete payload", "exit 0"}}),
    [](const ::testing::TestParamInfo<ListingCase>& info) { return std::string(info.param.name); });

// The processes running besides this copy; no notifier, so that the list is just these.
json processes(const json& list) {
    return {{"processes", list}, {"pd", {{"notifierRunning", json::array()}}}};
}

std::vector<json> terminations(const ProgramRun& run) {
    std::vector<json> found;
    for (const json& e : run.of("process")) {
        if (e["op"] == "terminate") found.push_back(e);
    }
    return found;
}

size_t first_index(const ProgramRun& run, const std::string& ev) {
    for (size_t i = 0; i < run.events.size(); ++i) {
        if (run.events[i]["ev"] == ev && !is_log_file(run.events[i])) return i;
    }
    return run.events.size();
}

// A second copy ends the first process of its file name in the system's list, waits a second
// and only then touches the work folder.
TEST(VeltStartUp, EndsTheEarlierCopyBeforeTouchingTheWorkFolder) {
    const ProgramRun run(VELT_EXE, processes({{{"pid", 812}, {"name", "velt.exe"}}}), "no,ok");
    EXPECT_EQ(run.exitCode, 0) << run.err();
    const std::vector<std::string> seen = steps(run);
    ASSERT_FALSE(seen.empty());
    EXPECT_EQ(seen[0], "end process 812");
    const auto ended = terminations(run);
    ASSERT_EQ(ended.size(), 1u);
    EXPECT_EQ(ended[0]["exitCode"], 0);
    EXPECT_LT(first_index(run, "sleep"), first_index(run, "file"));
    EXPECT_EQ(run.of("sleep")[0]["ms"], 1000);
    EXPECT_TRUE(traced(run, "OnInitDialog: iProcessCount: 2 , dwProcessID : 812 dwErrorCode 0"));
}

// This copy first in the list: it ends itself, and the older one keeps running.
TEST(VeltStartUp, EndsItselfWhenItComesFirstInTheList) {
    const ProgramRun run(VELT_EXE,
                         processes({{{"pid", 8}, {"name", "velt.exe"}, {"self", true}}, {{"pid", 812}, {"name", "velt.exe"}}}));
    EXPECT_EQ(run.exitCode, 0) << run.err();
    EXPECT_EQ(steps(run), (std::vector<std::string>{"end process 8", "exit 0"}));
}

// The other copy gone between the count and the look-up (its opening fails then): nothing is
// ended, the failed termination is traced, and the start-up goes on.
TEST(VeltStartUp, OtherCopyGoneBeforeItsLookUp) {
    const ProgramRun run(VELT_EXE, processes({{{"pid", 812}, {"name", "velt.exe"}}}), "no,ok", "", "",
                         "OpenProcess#3,OpenProcess#4");
    EXPECT_EQ(run.exitCode, 0) << run.err();
    EXPECT_TRUE(terminations(run).empty());
    EXPECT_TRUE(traced(run, "KillProcess: hProcess = NULL , pId:0 , exitCode:0 , dwErrorCode:0"));
    EXPECT_TRUE(traced(run, "OnInitDialog: iProcessCount: 2 , dwProcessID : 0 dwErrorCode 87"));
    EXPECT_EQ(steps(run).back(), "exit 0");
}

// The flash writing mark and the earlier copy's end as the second copy meets them, in order: the
// mark created (or found), each wait and how it ended, the holder letting go, the copy ended, the
// mark let go.
std::vector<std::string> mark_and_end(const ProgramRun& run) {
    std::vector<std::string> seen;
    for (const json& e : run.events) {
        const std::string op = e.value("op", "");
        if (e["ev"] == "object" && op == "create") {
            seen.push_back(e["ok"] == false ? "create fails " + e["error"].dump()
                           : e["existed"] == true ? "create existed" : "create");
        } else if (e["ev"] == "object" && op == "wait") {
            const std::string result = e["result"];
            const std::string waited = result == "timeout" ? " after " + e["ms"].dump() : " after waiting";
            seen.push_back("wait " + result + (e["ms"] == 0 ? "" : waited));
        } else if (e["ev"] == "object" && op == "release") {
            seen.push_back(e["pid"] != 812 ? "release"
                           : (e["abandoned"] == true ? "812 ends holding it at " : "812 lets go at ") + e["ms"].dump());
        } else if (e["ev"] == "process" && op == "terminate") {
            seen.push_back("end process " + e["pid"].dump());
        } else if (e["ev"] == "file") {
            break;  // the work folder: the rest is the start-up
        }
    }
    return seen;
}

constexpr char kMayBeWriting[] =
    "Another copy of the tool may still be writing firmware. Please wait until it has ended and try it again.";

// The earlier copy 812 holds the mark as `holds` says (null: it writes no flash now).
struct SecondCopyCase {
    const char* name;
    json holds;
    std::string faults;
    std::vector<std::string> seen;  // mark_and_end
    bool goesOn = true;             // false: it tells the person and ends
};

class VeltSecondCopy : public ::testing::TestWithParam<SecondCopyCase> {};

// A copy that writes flash is ended only after it has let go of the mark, and the mark is held
// while it is ended; one that may be writing is not ended at all: the person is told, and this
// copy ends before it touches anything.
TEST_P(VeltSecondCopy, EndsTheEarlierCopyOnlyWhenItWritesNoFlash) {
    const SecondCopyCase& c = GetParam();
    json earlier = {{"pid", 812}, {"name", "velt.exe"}};
    if (!c.holds.is_null()) {
        earlier["holds"] = c.holds;
        earlier["holds"]["name"] = "Global\\velt.flash-writing";
    }
    const ProgramRun run(VELT_EXE, processes(json::array({earlier})), "no,ok", "", "", c.faults);
    EXPECT_EQ(mark_and_end(run), c.seen);
    if (c.goesOn) {
        EXPECT_EQ(run.exitCode, 0) << run.err();
        EXPECT_EQ(steps(run).back(), "exit 0");
        EXPECT_EQ(run.of("msgbox").size(), 1u);  // only the restart offer
    } else {
        EXPECT_EQ(steps(run), (std::vector<std::string>{std::string("ask: ") + kMayBeWriting, "exit -1"}));
    }
    const bool waited = c.seen.size() >= 2 && c.seen[1] == "wait timeout";
    EXPECT_EQ(traced(run, "OnInitDialog: flash writing mark held , waiting until it is let go"), waited);
}

INSTANTIATE_TEST_SUITE_P(
    Mark, VeltSecondCopy,
    ::testing::Values(
        SecondCopyCase{"NotHeld", nullptr, "", {"create", "wait owned", "end process 812", "release"}},
        SecondCopyCase{"HeldUntilReleased",
                       {{"releaseAtMs", 4000}},
                       "",
                       {"create existed", "wait timeout", "812 lets go at 4000", "wait owned after waiting",
                        "end process 812", "release"}},
        SecondCopyCase{"HeldUntilTheLimit",
                       {{"releaseAtMs", 600000}},
                       "",
                       {"create existed", "wait timeout", "812 lets go at 600000", "wait owned after waiting",
                        "end process 812", "release"}},
        SecondCopyCase{"HeldPastTheLimit",
                       {{"releaseAtMs", 600001}},
                       "",
                       {"create existed", "wait timeout", "wait timeout after 600000"},
                       false},
        SecondCopyCase{"HeldUntilItEnds",
                       json::object(),
                       "",
                       {"create existed", "wait timeout", "wait timeout after 600000"},
                       false},
        // Ended while this copy waited: there is no one left to end.
        SecondCopyCase{"HolderCrashes",
                       {{"releaseAtMs", 4000}, {"crashes", true}},
                       "",
                       {"create existed", "wait timeout", "812 ends holding it at 4000", "wait abandoned after waiting",
                        "release"}},
        // A mark this copy may not open is one it cannot read.
        SecondCopyCase{"SystemsOnly", {{"sddl", "D:P(A;;GA;;;SY)"}}, "", {"create fails 5"}, false},
        SecondCopyCase{"NoDescriptor", nullptr, "ConvertStringSecurityDescriptorToSecurityDescriptorA#1", {}, false},
        SecondCopyCase{"CreateFails", {{"releaseAtMs", 4000}}, "CreateMutexA#1", {}, false},
        // The first wait is for the window that shows velt is working.
        SecondCopyCase{"LookFails", {{"releaseAtMs", 4000}}, "WaitForSingleObject#2", {"create existed"}, false},
        SecondCopyCase{"WaitFails",
                       {{"releaseAtMs", 4000}},
                       "WaitForSingleObject#3",
                       {"create existed", "wait timeout"},
                       false}),
    [](const ::testing::TestParamInfo<SecondCopyCase>& info) { return std::string(info.param.name); });

std::vector<std::string> hub_writes(const ProgramRun& run) {
    std::vector<std::string> writes;
    for (const json& e : run.machine_values_set()) {
        if (std::string(e["key"]).find("ROOT_HUB30") != std::string::npos) writes.push_back(e["data"].dump());
    }
    return writes;
}

// Escape puts power saving back and deletes the payload as OK does; the next run on the same
// machine finds the hubs on and switches them as the first did.
TEST(VeltStartUp, EscapePutsBackWhatTheRunChanged) {
    const std::filesystem::path root =
        std::filesystem::temp_directory_path() / ("velt-escape-" + std::to_string(::getpid()));
    {
        const ProgramRun first(VELT_EXE, json::object(), "no,esc", "", "", "", root.string());
        EXPECT_EQ(first.exitCode, 0) << first.err();
        EXPECT_EQ(hub_writes(first), (std::vector<std::string>{"0", "0", "1", "1"}));
        const std::vector<std::string> seen = steps(first);
        EXPECT_EQ(std::vector<std::string>(seen.end() - 5, seen.end()),
                  (std::vector<std::string>{"hubs on", "unload driver", "delete payload", "closed", "exit 0"}));
    }
    const ProgramRun second(VELT_EXE, json::object(), "", "", "", "", root.string());
    std::filesystem::remove_all(root);
    EXPECT_EQ(second.exitCode, 0) << second.err();
    EXPECT_EQ(hub_writes(second), (std::vector<std::string>{"0", "0", "1", "1"}));
}

// The removal runs in the system's own PowerShell, changed to exactly velt's current folder, even
// when a program of that name lies beside velt and in the current folder, and the folder's name
// reads as PowerShell code.
TEST(VeltStartUp, RemovalRunsTheSystemsPowerShellInTheCurrentFolderAsItIs) {
    const std::string current = "C:\\fw$(Remove-Item C); x'y\\";
    const json planted = json::array({
        {{"path", "C:\\Tools\\powershell.exe"}, {"text", "planted"}},
        {{"path", current + "powershell.exe"}, {"text", "planted"}},
    });
    const ProgramRun run(VELT_EXE, json{{"currentDir", current}, {"files", planted}}, "no,close");
    ASSERT_EQ(run.exitCode, 0) << run.err();
    const auto shells = run.of("shell");
    ASSERT_EQ(shells.size(), 1u);
    EXPECT_EQ(shells[0]["file"], "C:\\Windows\\System32\\WindowsPowerShell\\v1.0\\powershell.exe");
    std::vector<std::string> commands;
    for (const json& e : run.of("process")) {
        if (e["op"] == "start") commands.push_back(e["cmdline"]);
    }
    ASSERT_EQ(commands.size(), 2u);
    EXPECT_NE(commands[1].find("Set-Location -LiteralPath \"'C:\\fw$(Remove-Item C); x''y'\";"), std::string::npos)
        << commands[1];
    size_t removed = 0;
    for (const json& e : run.of("device")) removed += e["op"] == "remove";
    EXPECT_EQ(removed, 6u) << "the script took out the USB4-side functions";
    for (const json& file : planted) {
        for (const json& e : run.of("file")) EXPECT_NE(e["path"], file["path"]);
    }
}

}  // namespace

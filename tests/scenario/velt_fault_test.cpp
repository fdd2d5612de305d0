// velt under single injected failures that the fault sweep (tests/sweep) found mishandled.
#include <gtest/gtest.h>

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

bool flashed(const ProgramRun& run, const char* flash) {
    return std::filesystem::exists(run.folder / "root" / "card" / flash);
}

struct RescanCase {
    const char* faults;
    std::vector<std::string> rows;  // bus, status and firmware shown
    bool flashed05;
};

// Whatever the scan after the update finds, each outcome stays beside its own controller: one it
// did not find keeps the row read before the update, one it could not read adds none, and one the
// update did not work on shows no outcome.
TEST(VeltFaults, OutcomesStayWithTheirControllersWhateverTheRescanFinds) {
    const std::string kOld = "0F2411_0510_00";
    const std::string kNew = "0F2507_0820_00";
    const RescanCase cases[] = {
        // The first scan misses bus 5 (a property of it cannot be read), the second finds it.
        {"SetupDiGetDeviceRegistryPropertyA#11", {"08 Update fw pass " + kNew, "05 No operations. " + kOld}, false},
        // The second scan gets no device list.
        {"SetupDiGetClassDevsA#6", {"05 Update fw pass " + kOld, "08 Update fw pass " + kOld}, true},
        // The second scan cannot read bus 5's bus number and takes it for bus 0, which it cannot read.
        {"SetupDiGetDeviceRegistryPropertyA#49", {"05 Update fw pass " + kOld, "08 Update fw pass " + kNew}, true},
    };
    for (const RescanCase& c : cases) {
        const ProgramRun run(VELT_EXE, json::object(), "no,ok", "", "", c.faults);
        EXPECT_EQ(run.exitCode, 0) << c.faults << run.err();
        std::vector<std::string> rows;
        for (const json& e : run.of("dialog")) {
            if (e["when"] != "shown") continue;
            for (const json& row : e["table"]["rows"]) {
                rows.push_back(row[1]["text"].get<std::string>() + " " + row[4]["text"].get<std::string>() + " " +
                               row[7]["text"].get<std::string>());
            }
        }
        EXPECT_EQ(rows, c.rows) << c.faults;
        EXPECT_EQ(flashed(run, "flash-05-00-0.rom"), c.flashed05) << c.faults;
        EXPECT_TRUE(flashed(run, "flash-08-00-0.rom")) << c.faults;
    }
}

// A hub key that cannot be converted is not written: an empty key would name the hive's root.
// Every hub switched off is switched on again at OK.
TEST(VeltFaults, UnconvertibleKeyIsNotWritten) {
    const ProgramRun run(VELT_EXE, json::object(), "no,ok", "", "", "MultiByteToWideChar#3");
    EXPECT_EQ(run.exitCode, 0) << run.err();
    std::vector<std::string> off, on;
    for (const json& e : run.machine_values_set()) {
        EXPECT_NE(e["key"], "") << e.dump();
        if (e["name"] == "IdleInWorkingState") (e["data"] == 0 ? off : on).push_back(e["key"]);
    }
    EXPECT_EQ(off.size(), 1u);
    for (const std::string& key : off) EXPECT_NE(std::find(on.begin(), on.end(), key), on.end()) << key;
}

// The dialog cannot be subclassed: nothing of velt would answer it and it could never be closed.
// velt says so and ends with -1 before touching the machine.
TEST(VeltFaults, DialogThatCannotBeSubclassedIsReportedAndTouchesNothing) {
    const ProgramRun run(VELT_EXE, json::object(), "no,ok", "", "", "SetWindowLongPtrA#1");
    EXPECT_EQ(run.exitCode, -1) << run.err();
    EXPECT_EQ(texts(run.of("msgbox"), "text"),
              std::vector<std::string>{"Create dialog fail. Please close the tool and try it again."});
    EXPECT_TRUE(run.machine_values_set().empty());
    EXPECT_TRUE(work_files(run).empty());
    EXPECT_TRUE(run.of("io").empty());
}

// The tree's re-enumeration after the driver load fails: the close searches it again, so that the
// xHCI functions the script removed are back, and each root hub is switched on by its key.
TEST(VeltFaults, ReenumerationThatFailsIsMadeAgainAtTheClose) {
    const ProgramRun run(VELT_EXE, json::object(), "no,ok", "", "", "CM_Reenumerate_DevNode#1");
    EXPECT_EQ(run.exitCode, 0) << run.err();
    EXPECT_EQ(registry_data(run, "IdleInWorkingState"), (std::vector<int>{0, 0, 1, 1}));
    int treeSearches = 0;
    for (const json& e : run.of("device")) treeSearches += e["op"] == "reenumerate" && e["result"] == 0 ? 1 : 0;
    EXPECT_EQ(treeSearches, 1);
    EXPECT_EQ(texts(run.of("msgbox"), "text"),
              std::vector<std::string>{"Update or erase successfully. Reboot now?"});
}

// Enabling a function clears its disabled flag on the platform's side too: when velt's own write
// of ConfigFlags = 0 fails, the flag is cleared all the same.
TEST(VeltFaults, EnabledFunctionsLoseTheDisabledFlagWhenTheirWriteFails) {
    // Sets 1 to 11 are the hubs, the disables' flags and velt's record of each change.
    const ProgramRun run(VELT_EXE, json::object(), "no,ok", "", "", "RegSetValueExW#12,RegSetValueExW#13");
    EXPECT_EQ(run.exitCode, 0) << run.err();
    EXPECT_EQ(registry_data(run, "ConfigFlags"), (std::vector<int>{1, 1})) << "velt's writes of 0 failed";
    const json kept = json::parse(scenario::read_text(run.folder / "root" / "registry" / "hklm.json"));
    int cleared = 0;
    for (const json& value : kept["values"]) {
        if (value["name"] == "ConfigFlags") {
            EXPECT_EQ(value["hex"], "00 00 00 00") << value["key"];
            ++cleared;
        }
    }
    EXPECT_EQ(cleared, 2);
}

// The first driver file that cannot be created (each file is created, then opened again to be
// held) ends the start-up through the framework's file exception
// (a full disk, a scanner's lock): the card's functions are enabled, the tree searched again and
// power saving switched back before the framework reports it, and velt's record is left empty.
TEST(VeltFaults, FileExceptionPutsTheMachineBackBeforeItIsReported) {
    const ProgramRun run(VELT_EXE, json::object(), "ok,close", "", "", "CreateFileA#7");
    EXPECT_EQ(run.exitCode, 0) << run.err();
    std::vector<std::string> beforeReport;
    for (const json& e : run.events) {
        if (e["ev"] == "msgbox") break;
        if (e["ev"] == "device" && e["op"] != "remove" && e["result"] == 0) beforeReport.push_back(std::string(e["op"]));
        if (e["ev"] == "registry" && e["name"] == "IdleInWorkingState") beforeReport.push_back("hub " + e["data"].dump());
    }
    EXPECT_EQ(beforeReport, (std::vector<std::string>{"hub 0", "hub 0", "disable", "disable", "enable", "enable",
                                                      "reenumerate", "hub 1", "hub 1"}));
    ASSERT_EQ(run.of("msgbox").size(), 1u);
    EXPECT_TRUE(left_disabled(run).empty());
    EXPECT_EQ(kept_values(run.folder / "root", "SYSTEM\\CurrentControlSet\\Enum\\PCI\\"),
              (std::vector<std::string>{"ConfigFlags=00 00 00 00", "ConfigFlags=00 00 00 00"}));
    EXPECT_TRUE(kept_values(run.folder / "root", kChangeRecordKey).empty());
}

}  // namespace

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

// Bus and status text of each row of the table as the dialog was shown.
std::vector<std::string> shown_statuses(const ProgramRun& run) {
    std::vector<std::string> rows;
    for (const json& e : run.of("dialog")) {
        if (e["when"] != "shown") continue;
        for (const json& row : e["table"]["rows"]) rows.push_back(row[1]["text"].get<std::string>() + " " +
                                                                  row[4]["text"].get<std::string>());
    }
    return rows;
}

bool flashed(const ProgramRun& run, const char* flash) {
    return std::filesystem::exists(run.folder / "root" / "card" / flash);
}

// The first scan misses the controller on bus 5 (a property read of it fails), the scan after the
// update finds both: each outcome stays beside its own controller.
TEST(VeltFaults, ResultsStayWithTheirControllersWhenTheRescanFindsMore) {
    const ProgramRun run(VELT_EXE, json::object(), "no,ok", "", "", "SetupDiGetDeviceRegistryPropertyA#11");
    EXPECT_EQ(run.exitCode, 0) << run.err();
    EXPECT_EQ(shown_statuses(run), (std::vector<std::string>{"05 No operations.", "08 Update fw pass"}));
    EXPECT_FALSE(flashed(run, "flash-05-00-0.rom"));
    EXPECT_TRUE(flashed(run, "flash-08-00-0.rom"));
}

// A hub key that cannot be converted is not written: an empty key would name the hive's root.
// Every hub switched off is switched on again at OK.
TEST(VeltFaults, UnconvertibleKeyIsNotWritten) {
    const ProgramRun run(VELT_EXE, json::object(), "no,ok", "", "", "MultiByteToWideChar#3");
    EXPECT_EQ(run.exitCode, 0) << run.err();
    std::vector<std::string> off, on;
    for (const json& e : run.of("registry")) {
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
    EXPECT_TRUE(run.of("registry").empty());
    EXPECT_TRUE(run.of("file").empty());
    EXPECT_TRUE(run.of("io").empty());
}

}  // namespace

// velt whole, on described machines, checked through the transcript.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "scenario/program_run.h"

namespace {

using nlohmann::json;
using scenario::ProgramRun;

constexpr char kWorkDir[] = "C:\\Users\\user\\AppData\\Local\\Temp\\velt\\";
constexpr unsigned kHiddenArchive = 0x22;

std::vector<std::string> texts(const std::vector<json>& events, const std::string& field) {
    std::vector<std::string> found;
    for (const json& e : events) found.push_back(e[field]);
    return found;
}

bool traced(const ProgramRun& run, const std::string& part) {
    for (const std::string& text : texts(run.of("debug"), "text")) {
        if (text.find(part) != std::string::npos) return true;
    }
    return false;
}

// The default machine: the payload written hidden, the library bound, the driver loaded and
// started, both controllers in the table; the close box ends the dialog.
TEST(Velt, ShowsBothControllersOfTheDefaultMachine) {
    const ProgramRun run(VELT_EXE, json::object());

    ASSERT_EQ(run.exitCode, 0) << run.err();
    EXPECT_TRUE(run.of("msgbox").empty());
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
    EXPECT_EQ(dialogs[1]["when"], "closed");
    EXPECT_NE(run.out().find("Norvane 717x Auto Firmware Upgrade Tool v4.13"), std::string::npos);
}

// Only a driver that does not get ready ends the program, with -1 and before the dialog shows.
TEST(Velt, DriverLoadResults) {
    struct Case {
        std::vector<int> results;
        int exitCode;
        bool shown;
        const char* trace;
    };
    const Case cases[] = {
        {{1}, 0, true, "bRes=1 "},
        {{2, 0}, 0, true, "bRes=2 "},
        {{0}, -1, false, "bRes=0 "},
        {{3}, -1, false, "bRes=3 "},
    };
    for (const Case& c : cases) {
        const ProgramRun run(VELT_EXE, {{"card", {{"loadDriverResults", c.results}}}});
        const std::string what = json(c.results).dump();
        EXPECT_EQ(run.exitCode, c.exitCode) << what;
        EXPECT_EQ(run.of("dialog").empty(), !c.shown) << what;
        EXPECT_TRUE(traced(run, c.trace)) << what;
        const auto boxes = texts(run.of("msgbox"), "text");
        EXPECT_EQ(boxes.empty(), c.shown) << what;
        if (!c.shown) {
            EXPECT_EQ(boxes, std::vector<std::string>{"Load IO Driver fail. Please close the tool and try it again."});
            EXPECT_EQ(texts(run.of("io"), "call").back(), "UnloadNrvIODriver") << what;
        }
    }
}

// A start-up that stops early opens the dialog locked; the close box still ends it.
TEST(Velt, MissingLibraryStopsTheStartUpAndTheDialogStillCloses) {
    const ProgramRun run(VELT_EXE, {{"hiddenResources", {{{"type", "EXFLIE"}, {"name", 131}}}}});
    EXPECT_EQ(run.exitCode, 0) << run.err();
    EXPECT_EQ(texts(run.of("msgbox"), "text"),
              std::vector<std::string>{"Extract DLL fail. Please close the tool and try it again."});
    EXPECT_TRUE(run.of("io").empty());
    const auto dialogs = run.of("dialog");
    ASSERT_EQ(dialogs.size(), 2u);
    EXPECT_EQ(dialogs[1]["when"], "closed");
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

}  // namespace

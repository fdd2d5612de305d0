// velt's ANSI calls on machines whose names hold characters beyond ASCII, and paths longer than
// the ANSI file calls take.
#include <fstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "scenario/program_run.h"
#include "scenario/velt_checks.h"

namespace {

using nlohmann::json;
using scenario::ProgramRun;
using namespace scenario::velt;

// The default machine with `from` in its texts replaced by `to`: devices, registry and all.
json default_machine_with(const std::string& from, const std::string& to) {
    std::string text = scenario::read_text(DEFAULT_MACHINE_JSON);
    for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size())) {
        text.replace(at, from.size(), to);
    }
    return json::parse(text);
}

std::vector<json> hub_writes(const ProgramRun& run) {
    std::vector<json> writes;
    for (const json& e : run.machine_values_set()) {
        if (std::string(e["key"]).find("ROOT_HUB30") != std::string::npos) writes.push_back(e);
    }
    return writes;
}

// velt builds the hub's key from the instance id it reads in ANSI and opens it through
// MultiByteToWideChar: the "é" must come back as the same key.
TEST(VeltAnsi, HubWhoseInstanceIdHoldsALetterBeyondAsciiIsSwitched) {
    const std::string id = "5&2A9F6C1&0&\xC3\xA9";  // UTF-8, as descriptions are
    const ProgramRun run(VELT_EXE, default_machine_with("5&2A9F6C1&0&0", id), "no,ok");
    EXPECT_EQ(run.exitCode, 0) << run.err();
    for (const json& box : run.of("msgbox")) {
        EXPECT_EQ(std::string(box["text"]).find("PowerSaving fail"), std::string::npos) << box.dump();
    }
    const std::vector<json> writes = hub_writes(run);
    ASSERT_EQ(writes.size(), 4u) << "both hubs off at start and on at the end";
    EXPECT_EQ(writes[0]["key"], "SYSTEM\\CurrentControlSet\\Enum\\USB\\ROOT_HUB30\\" + id + "\\Device Parameters\\WDF\\");
    EXPECT_EQ(writes[0]["data"], 0);
    EXPECT_EQ(writes[2]["key"], writes[0]["key"]);
    EXPECT_EQ(writes[2]["data"], 1);
}

// A temp folder whose name the ANSI code page cannot hold reaches velt with '?' in it, as on
// Windows, and one may be longer than a new folder may be: neither matters, as velt works in a
// folder of its own elsewhere. Only the runtime DLL beside such a temp folder cannot be reached,
// and nothing is deleted there.
TEST(VeltAnsi, TempFoldersVeltCannotUseLeaveTheRunAsItIs) {
    std::string longTemp = "C:\\";
    for (int level = 0; level < 4; ++level) longTemp += std::string(60, 't') + "\\";
    for (const std::string& temp : {std::string("C:\\Users\\\xE7\x94\xA8\xE6\x88\xB7\\AppData\\Local\\Temp\\"), longTemp}) {
        const ProgramRun run(VELT_EXE, {{"tempPath", temp}}, "no,ok");
        EXPECT_EQ(run.exitCode, 0) << run.err();
        EXPECT_EQ(texts(run.of("msgbox"), "text"), std::vector<std::string>{"Update or erase successfully. Reboot now?"});
        for (const json& e : work_files(run)) {
            const bool own = std::string(e["path"]).rfind("C:\\Windows\\Temp\\velt", 0) == 0;
            EXPECT_TRUE(own || e["ok"] == false) << e.dump();
        }
    }
}

// A temp folder whose name the code page holds is a folder like any other: velt tests the IO
// library's file there before loading it, and goes on.
TEST(VeltAnsi, TempFolderWithALetterBeyondAsciiIsUsed) {
    const ProgramRun run(VELT_EXE, {{"tempPath", "C:\\Users\\Ren\xC3\xA9\\AppData\\Local\\Temp\\"}}, "no,ok");
    EXPECT_EQ(run.exitCode, 0) << run.err();
    EXPECT_EQ(texts(run.of("msgbox"), "text"), std::vector<std::string>{"Update or erase successfully. Reboot now?"});
}

}  // namespace

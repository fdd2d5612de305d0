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

constexpr char kExtractFail[] = "Extract DLL fail. Please close the tool and try it again.";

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
    for (const json& e : run.of("registry")) {
        if (std::string(e["key"]).find("ROOT_HUB30") != std::string::npos) writes.push_back(e);
    }
    return writes;
}

std::vector<json> mkdirs(const ProgramRun& run) {
    std::vector<json> found;
    for (const json& e : work_files(run)) {
        if (e["op"] == "mkdir") found.push_back(e);
    }
    return found;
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
// Windows: no name holds one, so velt cannot make its work folder, and writes nothing.
TEST(VeltAnsi, TempFolderBeyondTheCodePageCannotBeUsed) {
    const ProgramRun run(VELT_EXE, {{"tempPath", "C:\\Users\\\xE7\x94\xA8\xE6\x88\xB7\\AppData\\Local\\Temp\\"}});
    EXPECT_EQ(texts(run.of("msgbox"), "text"), std::vector<std::string>{kExtractFail});
    const std::vector<json> made = mkdirs(run);
    ASSERT_EQ(made.size(), 1u);
    EXPECT_EQ(made[0]["path"], "C:\\Users\\??\\AppData\\Local\\Temp\\velt\\");
    EXPECT_EQ(made[0]["ok"], false);
    EXPECT_TRUE(run.of("io").empty());
    for (const json& e : work_files(run)) EXPECT_EQ(e["ok"], false) << e.dump();
}

// A temp folder whose name the code page holds is a folder like any other: velt tests the IO
// library's file there before loading it, and goes on.
TEST(VeltAnsi, TempFolderWithALetterBeyondAsciiIsUsed) {
    const ProgramRun run(VELT_EXE, {{"tempPath", "C:\\Users\\Ren\xC3\xA9\\AppData\\Local\\Temp\\"}}, "no,ok");
    EXPECT_EQ(run.exitCode, 0) << run.err();
    EXPECT_EQ(texts(run.of("msgbox"), "text"), std::vector<std::string>{"Update or erase successfully. Reboot now?"});
}

// A temp folder that GetTempPathA still gives, but whose work folder is longer than
// CreateDirectoryA takes: velt stops before it writes a file.
TEST(VeltAnsi, WorkFolderLongerThanANewFolderMayBeIsRefused) {
    std::string temp = "C:\\";
    for (int level = 0; level < 4; ++level) temp += std::string(60, 't') + "\\";
    ASSERT_EQ(temp.size(), 247u) << "the work folder \"...\\velt\" is 251";
    const ProgramRun run(VELT_EXE, {{"tempPath", temp}});
    EXPECT_EQ(texts(run.of("msgbox"), "text"), std::vector<std::string>{kExtractFail});
    const std::vector<json> made = mkdirs(run);
    ASSERT_EQ(made.size(), 1u);
    EXPECT_EQ(made[0]["path"], temp + "velt\\");
    EXPECT_EQ(made[0]["error"], 206) << "ERROR_FILENAME_EXCED_RANGE";
    EXPECT_TRUE(run.of("io").empty());
}

}  // namespace

// velt-capture's file: a failed write leaves an earlier capture whole, a link at the target is
// left alone, and what the capture could not read or convert is named in the description.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "scenario/program_run.h"

namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using scenario::ProgramRun;
using scenario::read_text;

constexpr char kTarget[] = "'C:\\Tools\\machine.json'";
constexpr char kEarlier[] = "{\"earlier\": true}";

json earlier_capture() {
    return {{"files", {{{"path", "C:\\Tools\\machine.json"}, {"text", kEarlier}}}}};
}

fs::path tools_of(const ProgramRun& run) {
    return run.folder / "root" / "C" / "Tools";
}

TEST(CaptureFile, ReplacesAnEarlierCaptureWhole) {
    const ProgramRun run(CAPTURE_EXE, earlier_capture(), "", kTarget);
    ASSERT_EQ(run.exitCode, 0) << run.err();
    const json written = json::parse(read_text(tools_of(run) / "machine.json"));
    EXPECT_TRUE(written.contains("devices"));
    EXPECT_FALSE(fs::exists(tools_of(run) / "machine.json.partial"));
}

TEST(CaptureFile, AFailedWriteLeavesTheEarlierCaptureAndNothingElse) {
    for (const char* fault : {"CreateFileA#1", "WriteFile#1", "MoveFileExA#1", "GetFileAttributesA#1"}) {
        const ProgramRun run(CAPTURE_EXE, earlier_capture(), "", kTarget, "", fault);
        EXPECT_EQ(run.exitCode, 2) << fault;
        EXPECT_NE(run.err().find("machine.json not written"), std::string::npos) << fault << ": " << run.err();
        EXPECT_EQ(read_text(tools_of(run) / "machine.json"), kEarlier) << fault;
        EXPECT_FALSE(fs::exists(tools_of(run) / "machine.json.partial")) << fault;
    }
}

TEST(CaptureFile, LeavesWhatIsNotItsOwnAlone) {
    // A link at the target, leading to somebody's file; a file of somebody's at the name the
    // capture writes beside the target.
    json link = {{"files", {{{"path", "C:\\Data\\theirs.json"}, {"text", "theirs"}}}},
                 {"links", {{{"path", "C:\\Tools\\machine.json"}, {"target", "C:\\Data\\theirs.json"}}}}};
    json partial = earlier_capture();
    partial["files"].push_back({{"path", "C:\\Tools\\machine.json.partial"}, {"text", "theirs"}});

    const ProgramRun linked(CAPTURE_EXE, link, "", kTarget);
    EXPECT_EQ(linked.exitCode, 2);
    EXPECT_NE(linked.err().find("a link"), std::string::npos) << linked.err();
    EXPECT_TRUE(fs::is_symlink(tools_of(linked) / "machine.json"));
    EXPECT_EQ(read_text(linked.folder / "root" / "C" / "Data" / "theirs.json"), "theirs");

    const ProgramRun blocked(CAPTURE_EXE, partial, "", kTarget);
    EXPECT_EQ(blocked.exitCode, 2);
    EXPECT_NE(blocked.err().find("machine.json.partial is there already"), std::string::npos) << blocked.err();
    EXPECT_EQ(read_text(tools_of(blocked) / "machine.json"), kEarlier);
    EXPECT_EQ(read_text(tools_of(blocked) / "machine.json.partial"), "theirs");
}

// Every call a capture reads by, failed throughout: the description is still taken and says what
// is missing, where.
TEST(CaptureFile, WhatCouldNotBeReadIsNamed) {
    struct Case {
        const char* fault;
        const char* said;  // in the comments
    };
    const Case cases[] = {
        {"MultiByteToWideChar#*", "MultiByteToWideChar failed with error 1113"},
        {"CM_Get_Parent#*", "parent: CM_Get_Parent failed with CONFIGRET 19"},
        {"CM_Get_Device_IDA#*", "parent: CM_Get_Device_IDA failed with CONFIGRET 19"},
        {"SetupDiGetDeviceInstanceIdA#1", "a device left out, SetupDiGetDeviceInstanceIdA failed"},
        {"RegQueryValueExW#1", "RegQueryValueExW failed with error 5"},
    };
    for (const Case& c : cases) {
        const ProgramRun run(CAPTURE_EXE, json::object(), "", "-", "", c.fault);
        ASSERT_EQ(run.exitCode, 0) << c.fault << ": " << run.err();
        EXPECT_NE(run.out().find(c.said), std::string::npos) << c.fault << ": " << run.out();
        const ProgramRun replay(CAPTURE_EXE, json::parse(run.out()), "", "-");
        EXPECT_EQ(replay.exitCode, 0) << c.fault << ": the description is refused: " << replay.err();
    }
}

}  // namespace

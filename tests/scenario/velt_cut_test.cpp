// velt whole, its power cut in the middle of a flash write, then started again on the same PC.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "scenario/program_run.h"
#include "scenario/velt_checks.h"

namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using scenario::ProgramRun;
using scenario::read_text;
using namespace scenario::velt;

// The first controller's write is cut half-way: its flash holds the image's first half and reads
// erased beyond, the second controller was never written. The half holds the header, so the next
// start reads the new version from it (no question: an equal version is written again) and writes
// both whole.
TEST(VeltCut, MidWriteLeavesAPartWrittenFlashThatTheNextStartWritesAgain) {
    const fs::path root = fs::temp_directory_path() / ("velt-cut-" + std::to_string(getpid()));
    fs::remove_all(root);
    constexpr uint32_t kHalf = 204800;
    const ProgramRun cut(VELT_EXE, json::object(), "no,ok", "", "", "", root.string(), "fwUpdate#1@" + std::to_string(kHalf));
    EXPECT_TRUE(cut.cutOff) << cut.exitCode << cut.err();
    ASSERT_FALSE(cut.events.empty());
    EXPECT_EQ(cut.events.back()["ev"], "cut");
    EXPECT_TRUE(cut.of("exit").empty());
    // The payload is left, as nothing ran after the cut: the carried image is still beside it.
    const std::string image = read_text(root / "C/Windows/Temp/velt/1/NRVXu717FW.rom");
    ASSERT_EQ(image.size(), 409848u);
    EXPECT_EQ(read_text(root / "card/flash-05-00-0.rom"), image.substr(0, kHalf));
    EXPECT_FALSE(fs::exists(root / "card/flash-08-00-0.rom"));

    const ProgramRun again(VELT_EXE, json::object(), "no,ok", "", "", "", root.string());
    EXPECT_EQ(again.exitCode, 0) << again.err();
    EXPECT_EQ(texts(again.of("msgbox"), "text"),
              (std::vector<std::string>{"Update or erase successfully. Reboot now?"}));
    EXPECT_EQ(read_text(root / "card/flash-05-00-0.rom"), image);
    EXPECT_EQ(read_text(root / "card/flash-08-00-0.rom"), image);
    // The next start cleared what the cut left, and its own close removed the folders.
    EXPECT_FALSE(fs::exists(root / "C/Windows/Temp/velt"));
    fs::remove_all(root);
}

// The power is cut as the IO driver is loaded: power saving is off, the card's functions disabled
// and the USB4-side ones removed, all on velt's record. The next start puts all of it back, with a
// trace line each, before it changes anything itself; here it then stops at its first step.
TEST(VeltCut, NextStartPutsBackWhatTheCutRunLeftBeforeItsOwnFirstChange) {
    const fs::path root = fs::temp_directory_path() / ("velt-cut-undo-" + std::to_string(getpid()));
    fs::remove_all(root);
    const ProgramRun cut(VELT_EXE, json::object(), "", "", "", "", root.string(), "LoadNrvIODriver#1");
    ASSERT_TRUE(cut.cutOff) << cut.exitCode << cut.err();
    EXPECT_EQ(kept_values(root, kChangeRecordKey).size(), 5u) << "two hubs, two functions, the removal";

    const ProgramRun next(VELT_EXE, {{"hiddenResources", {{{"type", "EXFLIE"}, {"name", 131}}}}}, "ok,close", "", "",
                          "", root.string());
    EXPECT_EQ(exit_code(next), kFailed) << next.err();
    std::vector<std::string> beforeFiles;
    for (const json& e : next.events) {
        if (e["ev"] == "file" || e["ev"] == "msgbox") break;
        if (e["ev"] == "device") beforeFiles.push_back(std::string(e["op"]));
        if (e["ev"] == "registry" && e["op"] == "set") beforeFiles.push_back(std::string(e["name"]) + "=" + e["data"].dump());
    }
    EXPECT_EQ(beforeFiles, (std::vector<std::string>{"enable", "ConfigFlags=0", "enable", "ConfigFlags=0", "reenumerate",
                                                     "IdleInWorkingState=1", "IdleInWorkingState=1"}));
    for (const char* line : {"an earlier run left power saving off", "an earlier run left a function disabled",
                             "an earlier run left the USB4-side functions removed"}) {
        EXPECT_TRUE(traced(next, line)) << line;
    }
    EXPECT_TRUE(kept_values(root, kChangeRecordKey).empty());
    fs::remove_all(root);
}

}  // namespace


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

}  // namespace

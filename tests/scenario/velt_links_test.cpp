// velt whole on machines where others planted links at its work folder or its payload names: the
// files the links lead to stay untouched, and velt works in a real folder of its own or stops.
#include <gtest/gtest.h>

#include <unistd.h>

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

constexpr char kSystemDll[] = "C:\\Windows\\System32\\vcruntime140.dll";
constexpr char kSystemText[] = "the system's own runtime";
constexpr char kWorkFolder[] = "C:\\Users\\user\\AppData\\Local\\Temp\\velt";
constexpr char kRestartQuestion[] = "Update or erase successfully. Reboot now?";
constexpr char kExtractDllFail[] = "Extract DLL fail. Please close the tool and try it again.";

json with_links(const json& links) {
    return {{"files", {{{"path", kSystemDll}, {"text", kSystemText}}}}, {"links", links}};
}

fs::path on_disk(const fs::path& root, const std::string& relative) {
    return root / "C" / relative;
}

bool asked(const ProgramRun& run, const std::string& text) {
    for (const json& box : run.of("msgbox")) {
        if (box["text"] == text) return true;
    }
    return false;
}

// The run updated both controllers in a real work folder and left no payload in it.
void expect_worked_in_its_own_folder(const ProgramRun& run, const fs::path& root) {
    EXPECT_EQ(run.exitCode, 0) << run.err();
    EXPECT_TRUE(asked(run, kRestartQuestion));
    const fs::path work = on_disk(root, "Users/user/AppData/Local/Temp/velt");
    EXPECT_TRUE(fs::is_directory(fs::symlink_status(work)));
    EXPECT_TRUE(fs::is_empty(work));
}

TEST(VeltLinks, LinkToTheSystemFolderIsRemovedAndARealFolderMade) {
    const ProgramRun run(VELT_EXE, with_links({{{"path", kWorkFolder}, {"target", "C:\\Windows\\System32"}}}), "no,ok");
    const fs::path root = run.folder / "root";
    expect_worked_in_its_own_folder(run, root);
    EXPECT_EQ(read_text(on_disk(root, "Windows/System32/vcruntime140.dll")), kSystemText);
    const json removal = work_files(run).front();
    EXPECT_EQ(removal, (json{{"ev", "file"}, {"op", "rmdir"}, {"path", kWorkFolder}, {"ok", true}}));
}

// The start-up stops before any file work, and the close box deletes nothing through the link.
TEST(VeltLinks, LinkThatCannotBeRemovedStopsTheStartUp) {
    const ProgramRun run(VELT_EXE, with_links({{{"path", kWorkFolder}, {"target", "C:\\Windows\\System32"}}}), "close",
                         "", "", "RemoveDirectoryA#1");
    EXPECT_EQ(exit_code(run), kFailed) << run.err();
    EXPECT_EQ(texts(run.of("msgbox"), "text"), std::vector<std::string>{kExtractDllFail});
    EXPECT_TRUE(traced(run, "CveltDlg::vExtractResourceFilesDLL"));
    EXPECT_TRUE(traced(run, std::string("work folder is a link that cannot be removed: ") + kWorkFolder));
    for (const json& file : work_files(run)) EXPECT_EQ(file["op"], "rmdir") << file;
    EXPECT_EQ(read_text(on_disk(run.folder / "root", "Windows/System32/vcruntime140.dll")), kSystemText);
    EXPECT_TRUE(fs::is_symlink(on_disk(run.folder / "root", "Users/user/AppData/Local/Temp/velt")));
}

// Links at the payload's own names are deleted as links before the payload is written.
TEST(VeltLinks, LinksAtPayloadNamesAreDeletedAsLinks) {
    const std::string work = std::string(kWorkFolder) + "\\";
    const ProgramRun run(VELT_EXE,
                         with_links({{{"path", work + "vcruntime140.dll"}, {"target", kSystemDll}},
                                     {{"path", work + "NRVXu717FW.rom"}, {"target", kSystemDll}},
                                     {{"path", "C:\\Users\\user\\AppData\\Local\\Microsoft\\WindowsApps"},
                                      {"target", "C:\\Windows\\System32"}}}),
                         "no,ok");
    const fs::path root = run.folder / "root";
    expect_worked_in_its_own_folder(run, root);
    EXPECT_EQ(read_text(on_disk(root, "Windows/System32/vcruntime140.dll")), kSystemText);
    EXPECT_TRUE(fs::is_symlink(on_disk(root, "Users/user/AppData/Local/Microsoft/WindowsApps")));
}

// A host link left on a reused root leads nowhere on the machine: velt removes it as a link and
// the host's files it pointed at stay.
TEST(VeltLinks, HostLinkOutOfTheRootIsNeverFollowed) {
    const fs::path base = fs::temp_directory_path() / ("velt-links-" + std::to_string(::getpid()));
    const fs::path outside = base / "outside";
    const fs::path root = base / "root";
    fs::create_directories(outside);
    for (const char* name : {"vcruntime140.dll", "nrviodll.dll", "RemoteUSB4.ps1"}) {
        std::ofstream(outside / name) << "the host's own";
    }
    fs::create_directories(on_disk(root, "Users/user/AppData/Local/Temp"));
    fs::create_directory_symlink(outside, on_disk(root, "Users/user/AppData/Local/Temp/velt"));
    {
        const ProgramRun run(VELT_EXE, json::object(), "no,ok", "", "", "", root.string());
        expect_worked_in_its_own_folder(run, root);
    }
    for (const char* name : {"vcruntime140.dll", "nrviodll.dll", "RemoteUSB4.ps1"}) {
        EXPECT_EQ(read_text(outside / name), "the host's own") << name;
    }
    fs::remove_all(base);
}

}  // namespace

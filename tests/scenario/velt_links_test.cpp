// velt whole on machines where others planted links, or where another process of the user acts
// while velt runs: velt works in a fresh folder that only administrators can change, the files
// the links lead to stay untouched, and what velt loads is the bytes it carries.
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "scenario/program_run.h"
#include "scenario/velt_checks.h"
#include "simpc/sha256.h"

namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using scenario::ProgramRun;
using scenario::read_text;
using namespace scenario::velt;

constexpr char kSystemDll[] = "C:\\Windows\\System32\\vcruntime140.dll";
constexpr char kSystemText[] = "the system's own runtime";
constexpr char kOldWorkFolder[] = "C:\\Users\\user\\AppData\\Local\\Temp\\velt";
constexpr char kOwnFolder[] = "C:\\Windows\\Temp\\velt";
constexpr char kRestartQuestion[] = "Update or erase successfully. Reboot now?";
constexpr char kExtractDllFail[] = "Extract DLL fail. Please close the tool and try it again.";

json machine(const json& links, const json& intruder = json::array()) {
    return {{"files", {{{"path", kSystemDll}, {"text", kSystemText}}}}, {"links", links}, {"intruder", intruder}};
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

std::string carried_digest(const char* name) {
    return simpc::sha256(read_text(fs::path(VELT_PAYLOAD_DIR) / name));
}

// The run updated both controllers, removed its folders and left the system's DLL as it was.
void expect_worked_in_its_own_folder(const ProgramRun& run, const fs::path& root) {
    EXPECT_EQ(run.exitCode, 0) << run.err();
    EXPECT_TRUE(asked(run, kRestartQuestion));
    EXPECT_FALSE(fs::exists(fs::symlink_status(on_disk(root, "Windows/Temp/velt"))));
    EXPECT_EQ(read_text(on_disk(root, "Windows/System32/vcruntime140.dll")), kSystemText);
}

// The folder the program used to work in is the user's, and velt no longer goes near it.
TEST(VeltLinks, LinksInTheUsersFoldersAreLeftAlone) {
    const ProgramRun run(VELT_EXE,
                         machine({{{"path", kOldWorkFolder}, {"target", "C:\\Windows\\System32"}},
                                  {{"path", "C:\\Users\\user\\AppData\\Local\\Microsoft\\WindowsApps"},
                                   {"target", "C:\\Windows\\System32"}}}),
                         "no,ok");
    const fs::path root = run.folder / "root";
    expect_worked_in_its_own_folder(run, root);
    EXPECT_TRUE(fs::is_symlink(on_disk(root, "Users/user/AppData/Local/Temp/velt")));
    EXPECT_TRUE(fs::is_symlink(on_disk(root, "Users/user/AppData/Local/Microsoft/WindowsApps")));
}

// An ordinary user may create in the system's temp folder: velt's own folder made there first by
// someone else, or a link put in its place, is not velt's, and velt stops before any file work.
TEST(VeltLinks, OwnFolderTakenFirstStopsTheStartUp) {
    const json cases[] = {
        machine({{{"path", kOwnFolder}, {"target", "C:\\Windows\\System32"}}}),
        {{"files", {{{"path", kSystemDll}, {"text", kSystemText}}, {{"path", std::string(kOwnFolder) + "\\1\\"}}}}},
    };
    for (const json& taken : cases) {
        SCOPED_TRACE(taken.dump());
        const ProgramRun run(VELT_EXE, taken, "close");
        EXPECT_EQ(exit_code(run), kFailed) << run.err();
        EXPECT_EQ(texts(run.of("msgbox"), "text"), std::vector<std::string>{kExtractDllFail});
        EXPECT_TRUE(traced(run, "no work folder of velt's own"));
        for (const json& file : work_files(run)) EXPECT_NE(file["op"], "write") << file;
        EXPECT_TRUE(run.of("library").empty());
        EXPECT_EQ(read_text(on_disk(run.folder / "root", "Windows/System32/vcruntime140.dll")), kSystemText);
    }
}

// A host link left on a reused root leads nowhere on the machine: velt takes nothing behind it
// for its own, and the host's files it points at stay.
TEST(VeltLinks, HostLinkOutOfTheRootIsNeverFollowed) {
    const fs::path base = fs::temp_directory_path() / ("velt-links-" + std::to_string(::getpid()));
    const fs::path outside = base / "outside";
    const fs::path root = base / "root";
    fs::create_directories(outside);
    std::ofstream(outside / "nrviodll.dll") << "the host's own";
    fs::create_directories(on_disk(root, "Windows/Temp"));
    fs::create_directory_symlink(outside, on_disk(root, "Windows/Temp/velt"));
    {
        const ProgramRun run(VELT_EXE, json::object(), "close", "", "", "", root.string());
        EXPECT_EQ(texts(run.of("msgbox"), "text"), std::vector<std::string>{kExtractDllFail});
    }
    EXPECT_EQ(read_text(outside / "nrviodll.dll"), "the host's own");
    EXPECT_EQ(std::distance(fs::directory_iterator(outside), fs::directory_iterator()), 1);
    fs::remove_all(base);
}

// Another process of the user acts at the points where each of these once worked: the work folder
// swapped for a link to the system folder, the IO library replaced before it is loaded (the second library velt loads,
// after the process list's), the
// folder renamed away while the close paths delete. Windows refuses each; velt's run is as ever.
TEST(VeltLinks, IntruderIsRefusedAndVeltLoadsWhatItCarries) {
    json intruder = {
        {{"at", "LoadLibraryA#2"}, {"op", "write"}, {"path", "%WORK%\\nrviodll.dll"}, {"text", "planted"}},
        {{"at", "LoadLibraryA#2"}, {"op", "delete"}, {"path", "%WORK%\\nrviodll.dll"}},
        {{"at", "LoadLibraryA#2"}, {"op", "rename"}, {"path", "%WORK%"}, {"target", "C:\\Users\\user\\moved"}},
        {{"at", "LoadLibraryA#2"}, {"op", "link"}, {"path", "%WORK%\\devconAMD64.exe"}, {"target", kSystemDll}},
        {{"at", "ShellExecuteA#1"}, {"op", "write"}, {"path", "%WORK%\\RemoteUSB4.ps1"}, {"text", "planted"}},
    };
    // Every deletion of the run, the close's among them.
    for (int n = 1; n <= 30; ++n) {
        intruder.push_back({{"at", "DeleteFileA#" + std::to_string(n)}, {"op", "rename"}, {"path", "%WORK%"},
                            {"target", "C:\\Users\\user\\moved"}});
    }
    const ProgramRun run(VELT_EXE, machine(json::array(), intruder), "no,ok");
    const fs::path root = run.folder / "root";
    expect_worked_in_its_own_folder(run, root);
    const std::vector<json> tries = run.of("intruder");
    ASSERT_GE(tries.size(), 5u + 10u);
    for (const json& t : tries) {
        EXPECT_EQ(t["ok"], false) << t;
        EXPECT_EQ(t["error"], 5) << t;
    }
    const std::vector<json> loads = run.of("library");
    ASSERT_EQ(loads.size(), 1u);
    EXPECT_EQ(loads[0]["path"], std::string(kWorkDir) + "nrviodll.dll");
    EXPECT_EQ(loads[0]["sha256"], carried_digest("nrviodll.dll"));
    const std::vector<json> scripts = run.of("script");
    ASSERT_EQ(scripts.size(), 1u);
    EXPECT_EQ(scripts[0]["sha256"], carried_digest("RemoteUSB4.ps1"));
    EXPECT_FALSE(fs::exists(on_disk(root, "Users/user/moved")));
}

}  // namespace

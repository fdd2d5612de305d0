// pdloader on described machines, checked through the transcript.
#include <gtest/gtest.h>


#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "scenario/program_run.h"
#include "simpc/sha256.h"

namespace {

namespace fs = std::filesystem;
using nlohmann::json;

constexpr char kStopOld[] = "Cmd.exe /C taskkill /im Chimewell.exe /t /f>NUL 2>NUL";
constexpr char kStopNew[] = "Cmd.exe /C taskkill /im Chimewell_v2.exe /t /f>NUL 2>NUL";
constexpr char kFlashWrite[] = "Flintgen.exe 0x40 1 Orvik_QT5530_PD.bin W";
constexpr char kFlashVerify[] = "Flintgen.exe 0x4C 0 V";
constexpr char kNewNotifier[] = "C:\\Program Files\\Orvik\\Wattrel\\Chimewell_v2.exe";
constexpr char kOldNotifier[] = "C:\\Program Files\\Orvik\\Chimewell\\Chimewell.exe";
const std::vector<std::string> kWritten = {"msvcp140.dll",  "ucrtbase.dll", "vccorlib140.dll",
                                           "vcruntime140.dll", "dummyByte.ini", "PDcheck.ini",
                                           "Orvik_QT5530_PD.bin", "Flintgen.exe"};

using scenario::read_text;

// pdloader's fresh folder on a disk where no run has left one.
constexpr char kWork[] = "C:\\Windows\\Temp\\pdloader\\1\\";
const std::vector<std::string> kMadeFolders = {"mkdir C:\\Windows\\Temp\\pdloader", "mkdir C:\\Windows\\Temp\\pdloader\\1"};
// Its run's folder, then its own folder, removed at the end.
const std::vector<std::string> kRemovedFolders = {"rmdir C:\\Windows\\Temp\\pdloader\\1", "rmdir C:\\Windows\\Temp\\pdloader"};

// The files pdloader carries, as the build gathered them.
fs::path payload(const std::string& name) {
    return fs::path(PDLOADER_EXE).parent_path() / "payload" / name;
}

std::string start_notifier(const std::string& path) {
    return "Cmd.exe /C START \"\" \"" + path + "\"";
}

json notifier_file(const std::string& path) {
    return {{"path", path}, {"text", "notifier"}};
}

// One run of pdloader on a machine: the default machine with `overrides` on top.
struct PdloaderRun : scenario::ProgramRun {
    explicit PdloaderRun(const json& overrides, const std::string& faults = "")
        : ProgramRun(PDLOADER_EXE, overrides, "", "", "", faults) {}

    // The run as lines of "what happened", in order; console output left out.
    std::vector<std::string> trace() const {
        std::vector<std::string> lines;
        std::map<int, std::string> programs;
        for (const json& e : events) {
            const std::string ev = e["ev"];
            const std::string failed = e.value("ok", true) ? "" : " FAILED";
            if (ev == "process" && e["op"] == "start") {
                const std::string cmdline = e["cmdline"];
                if (e["ok"]) programs[e["pid"]] = cmdline.substr(0, cmdline.find(' '));
                lines.push_back("start " + cmdline + failed);
            } else if (ev == "process") {
                const std::string name = e["op"] == "exit" ? programs[e["pid"]] : e["name"].get<std::string>();
                lines.push_back(e["op"].get<std::string>() + " " + name + " " + std::to_string(e["exitCode"].get<int>()));
            } else if (ev == "file") {
                lines.push_back(e["op"].get<std::string>() + " " + e["path"].get<std::string>() + failed);
            } else if (ev == "sleep" || ev == "exit") {
                lines.push_back(ev + " " + (ev == "sleep" ? e["ms"] : e["code"]).dump());
            }
        }
        return lines;
    }

    std::vector<std::string> output(const std::string& stream) const {
        std::vector<std::string> lines;
        for (const json& e : events) {
            if (e["ev"] == stream) lines.push_back(e["text"]);
        }
        return lines;
    }

    bool contains(const std::string& line) const {
        const auto lines = trace();
        return std::find(lines.begin(), lines.end(), line) != lines.end();
    }

    fs::path disk(const std::string& name) const { return on_disk(kWork + name); }
    // The host file of a full Windows path on drive C.
    fs::path on_disk(const std::string& winPath) const {
        fs::path path = folder / "root" / "C";
        std::istringstream names(winPath.substr(3));
        for (std::string name; std::getline(names, name, '\\');) path /= name;
        return path;
    }
    fs::path flash() const { return folder / "root" / "pd" / "flash.bin"; }

};

std::vector<std::string> writes_and_deletes(const std::string& op, const std::vector<std::string>& names) {
    std::vector<std::string> lines;
    for (const std::string& name : names) lines.push_back(op + " " + kWork + name);
    return lines;
}

std::vector<std::string> concat(std::initializer_list<std::vector<std::string>> parts) {
    std::vector<std::string> all;
    for (const auto& part : parts) all.insert(all.end(), part.begin(), part.end());
    return all;
}

TEST(Pdloader, StopsWritesFlashesRestartsAndCleansUpInOrder) {
    const PdloaderRun run(json::object());  // the default machine: the new notifier installed and running

    const std::vector<std::string> deleted = {"msvcp140.dll",  "ucrtbase.dll", "vccorlib140.dll",
                                              "vcruntime140.dll", "dummyByte.ini", "PDCheck.ini",
                                              "Orvik_QT5530_PD.bin", "Flintgen.exe"};
    const std::vector<std::string> expected = concat({
        kMadeFolders,
        {std::string("start ") + kStopOld, "exit Cmd.exe 128", "sleep 1000",
         std::string("start ") + kStopNew, "terminate Chimewell_v2.exe 1", "exit Cmd.exe 0", "sleep 1000"},
        writes_and_deletes("write", kWritten),
        {"sleep 1000",
         std::string("start ") + kFlashWrite, "exit Flintgen.exe 0", "sleep 1000",
         std::string("start ") + kFlashVerify, "exit Flintgen.exe 0", "sleep 1000",
         "start " + start_notifier(kNewNotifier), std::string("start \"") + kNewNotifier + "\"",
         "exit Cmd.exe 0", "sleep 1000"},
        writes_and_deletes("delete", deleted),
        kRemovedFolders,
        {"exit 0"},
    });
    EXPECT_EQ(run.trace(), expected);
    EXPECT_EQ(run.exitCode, 0);

    // The flash tool shared the console and wrote the carried image into the controller.
    const auto out = run.output("stdout");
    EXPECT_NE(std::find(out.begin(), out.end(), "PD controller at 0x4C, port 0: reading the flash"), out.end());
    EXPECT_NE(read_text(run.folder / "out").find("PD controller at 0x40, port 1: erasing"), std::string::npos);
    EXPECT_EQ(read_text(run.flash()), read_text(payload("Orvik_QT5530_PD.bin")));
    EXPECT_FALSE(fs::exists(run.on_disk("C:\\Windows\\Temp\\pdloader\\")));
}

TEST(Pdloader, RestartsTheFirstInstalledNotifierOnly) {
    struct Case {
        const char* what;
        std::vector<std::string> installed;
        std::vector<std::string> running;
        std::vector<std::string> ended;       // terminate lines
        std::string restarted;                // "" when nothing is started
    };
    const Case cases[] = {
        {"neither installed nor running", {}, {}, {}, ""},
        {"both installed", {kOldNotifier, kNewNotifier}, {"Chimewell_v2.exe"}, {"terminate Chimewell_v2.exe 1"},
         kNewNotifier},
        {"the old one installed and running", {kOldNotifier}, {"Chimewell.exe"}, {"terminate Chimewell.exe 1"},
         kOldNotifier},
        {"installed but not running", {kNewNotifier}, {}, {}, kNewNotifier},
    };
    for (const Case& c : cases) {
        json files = json::array();
        for (const auto& path : c.installed) files.push_back(notifier_file(path));
        const PdloaderRun run({{"processes", json::array()}, {"files", files}, {"pd", {{"notifierRunning", c.running}}}});
        const auto trace = run.trace();

        std::vector<std::string> ended, started;
        for (const auto& line : trace) {
            if (line.starts_with("terminate ")) ended.push_back(line);
            if (line.starts_with("start Cmd.exe /C START") || line.starts_with("start \"")) started.push_back(line);
        }
        EXPECT_EQ(ended, c.ended) << c.what;
        const std::vector<std::string> expectedStarts =
            c.restarted.empty() ? std::vector<std::string>{}
                                : std::vector<std::string>{"start " + start_notifier(c.restarted),
                                                           "start \"" + c.restarted + "\""};
        EXPECT_EQ(started, expectedStarts) << c.what;
        // The sequence runs on to the pause and the deletions whatever the notifier did.
        const auto flash = std::find(trace.begin(), trace.end(), std::string("start ") + kFlashVerify);
        ASSERT_NE(flash, trace.end()) << c.what;
        EXPECT_EQ(std::count(flash, trace.end(), "sleep 1000"), 2) << c.what;
        EXPECT_EQ(trace.back(), "exit 0") << c.what;
        EXPECT_EQ(trace[trace.size() - 4], "delete " + std::string(kWork) + "Flintgen.exe") << c.what;
    }
}

// A notifier whose file cannot be looked at may still be installed: it is started again. Only a
// missing file passes it over for the next path.
TEST(Pdloader, RestartsANotifierWhoseFileCannotBeLookedAt) {
    // After the look for the folders earlier runs left.
    const PdloaderRun run(json::object(), "GetFileAttributesA#17");
    EXPECT_TRUE(run.contains("start " + start_notifier(kNewNotifier))) << run.err();
    EXPECT_TRUE(run.contains(std::string("start \"") + kNewNotifier + "\""));
    EXPECT_EQ(run.trace().back(), "exit 0");
}

// Which programs are the suite's notifiers (simulated, running until ended) is the machine's
// description, not the simulated PC's own knowledge.
TEST(Pdloader, NotifierProgramsAreTheDescribedOnes) {
    struct Case {
        const char* what;
        json notifiers;
        const char* restart;  // the trace line of the notifier's own start
    };
    const json oldOnly = json::array({{{"name", "Chimewell.exe"}, {"installPath", kOldNotifier}}});
    const json newOnly = json::array({{{"name", "Chimewell_v2.exe"}, {"installPath", kNewNotifier}}});
    const std::string restarted = std::string("start \"") + kOldNotifier + "\"";
    const Case cases[] = {
        {"described", oldOnly, ""},
        {"not described: the file is no program", newOnly, " FAILED"},
    };
    for (const Case& c : cases) {
        const PdloaderRun run({{"processes", json::array()},
                               {"files", json::array({notifier_file(kOldNotifier)})},
                               {"pd", {{"notifiers", c.notifiers}, {"notifierRunning", {"Chimewell.exe"}}}}});
        EXPECT_TRUE(run.contains("terminate Chimewell.exe 1")) << c.what;
        EXPECT_TRUE(run.contains(restarted + c.restart)) << c.what;
        EXPECT_EQ(run.exitCode, 0) << c.what;
    }
}

// The caller's folder is never written: an elevated prompt starts in the system folder, which
// holds runtime DLLs of the same names.
TEST(Pdloader, LeavesTheCallersFolderAlone) {
    const json files = json::array({{{"path", "C:\\Windows\\System32\\ucrtbase.dll"}, {"text", "theirs"}},
                                    {{"path", "C:\\Windows\\System32\\Flintgen.exe"}, {"text", "theirs"}},
                                    notifier_file(kNewNotifier)});
    const PdloaderRun run(json{{"currentDir", "C:\\Windows\\System32\\"}, {"files", files}});
    EXPECT_EQ(run.exitCode, 0) << run.err();
    for (const json& e : run.of("file")) {
        EXPECT_EQ(std::string(e["path"]).rfind("C:\\Windows\\Temp\\pdloader", 0), 0u) << e;
    }
    for (const char* name : {"ucrtbase.dll", "Flintgen.exe"}) {
        EXPECT_EQ(read_text(run.on_disk(std::string("C:\\Windows\\System32\\") + name)), "theirs") << name;
    }
    EXPECT_EQ(read_text(run.flash()), read_text(payload("Orvik_QT5530_PD.bin")));
}

// Its own folder made first by someone else (an ordinary user may create in the system's temp
// folder) is not pdloader's: it says so and does nothing.
TEST(Pdloader, StopsWhenItHasNoFolderOfItsOwn) {
    const PdloaderRun run(json{{"files", json::array({{{"path", "C:\\Windows\\Temp\\pdloader\\"}}})}});
    EXPECT_EQ(run.exitCode, 4);
    EXPECT_EQ(run.err(), "pdloader: cannot make a folder of its own to work in, under the system's temp folder (error 183)\n");
    EXPECT_EQ(run.trace(), (std::vector<std::string>{"mkdir C:\\Windows\\Temp\\pdloader FAILED", "exit 4"}));
}

// Another process of the user acts where these once worked: a link at a runtime DLL's name while
// the notifier is stopped, the flash tool replaced during the pause before it runs, the folder
// renamed away. Windows refuses each; the flash tool that runs is the one pdloader carries.
TEST(Pdloader, IntruderIsRefusedAndTheCarriedFlashToolRuns) {
    const json intruder = json::array({
        {{"at", "Sleep#2"}, {"op", "link"}, {"path", "%WORK%\\ucrtbase.dll"}, {"target", "C:\\Windows\\System32\\ucrtbase.dll"}},
        {{"at", "Sleep#3"}, {"op", "write"}, {"path", "%WORK%\\Flintgen.exe"}, {"text", "planted"}},
        {{"at", "Sleep#3"}, {"op", "delete"}, {"path", "%WORK%\\Flintgen.exe"}},
        {{"at", "Sleep#4"}, {"op", "rename"}, {"path", "%WORK%"}, {"target", "C:\\Users\\user\\moved"}},
    });
    const json files = json::array({{{"path", "C:\\Windows\\System32\\ucrtbase.dll"}, {"text", "the system's"}},
                                    notifier_file(kNewNotifier)});
    const PdloaderRun run(json{{"files", files}, {"intruder", intruder}});
    EXPECT_EQ(run.exitCode, 0) << run.err();
    const auto tries = run.of("intruder");
    ASSERT_EQ(tries.size(), 4u);
    for (const json& t : tries) EXPECT_EQ(t["error"], 5) << t;
    std::vector<std::string> digests;
    for (const json& e : run.of("process")) {
        if (e["op"] == "start" && std::string(e["cmdline"]).starts_with("Flintgen")) digests.push_back(e["sha256"]);
    }
    const std::string carried = simpc::sha256(read_text(payload("Flintgen.exe")));
    EXPECT_EQ(digests, (std::vector<std::string>{carried, carried}));
    EXPECT_EQ(read_text(run.on_disk("C:\\Windows\\System32\\ucrtbase.dll")), "the system's");
    EXPECT_EQ(read_text(run.flash()), read_text(payload("Orvik_QT5530_PD.bin")));
}

// Each program runs from where pdloader means it: the command interpreter from the system folder
// and the flash tool as the copy just written, whatever lies beside pdloader.
TEST(Pdloader, RunsItsProgramsByFullPathNotByTheSearchOrder) {
    const json planted = json::array({
        {{"path", "C:\\Tools\\Cmd.exe"}, {"text", "planted"}},
        {{"path", "C:\\Tools\\Flintgen.exe"}, {"text", "an older flash tool"}},
        notifier_file(kNewNotifier),
    });
    const PdloaderRun run(json{{"program", "C:\\Tools\\pdloader.exe"}, {"currentDir", "C:\\Work\\"}, {"files", planted}});
    std::vector<std::string> programs;
    for (const json& e : run.of("process")) {
        if (e["op"] == "start" && e.contains("application")) programs.push_back(e["application"]);
    }
    const std::string tool = std::string(kWork) + "Flintgen.exe";
    EXPECT_EQ(programs, (std::vector<std::string>{"C:\\Windows\\System32\\Cmd.exe", "C:\\Windows\\System32\\Cmd.exe",
                                                  tool, tool, "C:\\Windows\\System32\\Cmd.exe"}));
    EXPECT_TRUE(run.contains("terminate Chimewell_v2.exe 1")) << "the system's taskkill ran";
    const auto trace = run.trace();
    EXPECT_EQ(std::count(trace.begin(), trace.end(), "exit Flintgen.exe 0"), 2);
    EXPECT_EQ(read_text(run.flash()), read_text(payload("Orvik_QT5530_PD.bin")));
    EXPECT_EQ(read_text(run.on_disk("C:\\Tools\\Flintgen.exe")), "an older flash tool");
    EXPECT_EQ(run.err(), "");
    EXPECT_EQ(run.exitCode, 0);
}

// A flash-tool run that cannot start is said on one line; the sequence goes on as before.
TEST(Pdloader, SaysWhenTheFlashToolCannotStart) {
    const PdloaderRun run(json::object(), "CreateProcessA#3");
    // The verify run that follows says on its own that the flash holds no image.
    const std::string said = "pdloader: cannot start the flash tool " + std::string(kWork) + "Flintgen.exe (error 5)\n";
    EXPECT_EQ(run.err().substr(0, said.size()), said);
    EXPECT_EQ(run.err().find("pdloader:", 1), std::string::npos) << run.err();
    EXPECT_TRUE(run.contains(std::string("start ") + kFlashVerify));
    EXPECT_TRUE(run.contains("delete " + std::string(kWork) + "Flintgen.exe"));
    EXPECT_EQ(run.exitCode, 0);
}

// A wait that fails leaves the write maybe still going on: it is said, no second flash-tool run
// talks to the controller meanwhile, and the rest of the sequence goes on. The write runs on to
// its end, which the machine waits for when pdloader has ended.
TEST(Pdloader, StartsNoSecondFlashRunWhileTheFirstMayStillWrite) {
    const PdloaderRun run(json::object(), "WaitForSingleObject#3");
    const std::string said = "pdloader: cannot wait for " + std::string(kWork) + "Flintgen.exe to end (error 6)\n";
    EXPECT_EQ(run.err().substr(0, said.size()), said);
    EXPECT_EQ(run.err().find("pdloader:", 1), std::string::npos) << run.err();
    EXPECT_TRUE(run.contains(std::string("start ") + kFlashWrite));
    EXPECT_FALSE(run.contains(std::string("start ") + kFlashVerify));
    EXPECT_TRUE(run.contains("start " + start_notifier(kNewNotifier)));
    EXPECT_TRUE(run.contains("delete " + std::string(kWork) + "Flintgen.exe"));
    const auto trace = run.trace();
    ASSERT_GE(trace.size(), 2u);
    EXPECT_TRUE(trace[trace.size() - 2].starts_with("exit Flintgen.exe ")) << trace[trace.size() - 2];
    EXPECT_EQ(trace.back(), "exit 0");
    // Untouched when the image was deleted before the tool read it, else the whole image.
    if (fs::exists(run.flash())) {
        EXPECT_EQ(read_text(run.flash()), read_text(payload("Orvik_QT5530_PD.bin")));
    }
}

// The write-out's exception still ends the run with exit code 3 and its report, but first the
// notifier is started again and every file the run made is deleted: the one whose write failed
// too, but not one whose creation failed.
TEST(Pdloader, EndsAbnormallyWhenAFileCannotBeWrittenOrAResourceIsMissing) {
    struct Case {
        const char* what;
        json overrides;
        std::string faults;
        std::string reported;              // in the line on standard error
        std::vector<std::string> deleted;  // the files the run made, in order
    };
    const std::vector<std::string> dlls = {"msvcp140.dll", "ucrtbase.dll", "vccorlib140.dll", "vcruntime140.dll"};
    const Case cases[] = {
        {"the first file cannot be created", json::object(), "CreateFileA#1", "msvcp140.dll", {}},
        // Each file is opened again to be held after its writing.
        {"a file that cannot be created", json::object(), "CreateFileA#11",
         "PDcheck.ini", concat({dlls, {"dummyByte.ini"}})},
        {"a file that cannot be written", json::object(), "WriteFile#2",
         "ucrtbase.dll", {"msvcp140.dll", "ucrtbase.dll"}},
        {"resource missing",
         {{"hiddenResources", json::array({{{"type", "DLLFILE3"}, {"name", "IODRIVER"}}})}}, "",
         "\"DLLfile3\"", {"msvcp140.dll", "ucrtbase.dll"}},
    };
    for (const Case& c : cases) {
        const PdloaderRun run(c.overrides, c.faults);
        EXPECT_EQ(run.exitCode, 3) << c.what;
        const std::string err = read_text(run.folder / "err");
        EXPECT_NE(err.find("abnormal end"), std::string::npos) << c.what << ": " << err;
        EXPECT_NE(err.find(c.reported), std::string::npos) << c.what << ": " << err;

        // Both taskkill runs, then no flash tool: the notifier started again, the files deleted.
        std::vector<std::string> expected = {"start " + start_notifier(kNewNotifier),
                                             std::string("start \"") + kNewNotifier + "\"", "exit Cmd.exe 0"};
        for (const std::string& name : c.deleted) expected.push_back("delete " + std::string(kWork) + name);
        expected.insert(expected.end(), kRemovedFolders.begin(), kRemovedFolders.end());
        expected.push_back("exit 3");
        const auto trace = run.trace();
        ASSERT_GE(trace.size(), expected.size()) << c.what;
        EXPECT_EQ(std::vector<std::string>(trace.end() - static_cast<long>(expected.size()), trace.end()), expected)
            << c.what;
        EXPECT_FALSE(std::any_of(trace.begin(), trace.end(), [](const std::string& l) { return l.starts_with("start Flintgen"); }))
            << c.what;
        for (const std::string& name : c.deleted) EXPECT_FALSE(fs::exists(run.disk(name))) << c.what << ": " << name;
        EXPECT_FALSE(std::any_of(trace.begin(), trace.end(), [](const std::string& l) { return l.ends_with(" FAILED") && l.starts_with("delete"); }))
            << c.what << ": no delete of a file the run did not make";
        EXPECT_FALSE(fs::exists(run.flash())) << c.what;
    }
}

TEST(Pdloader, GoesOnWhenTheFlashToolFails) {
    const PdloaderRun run(json{{"pd", {{"flashToolResult", 7}}}});
    EXPECT_TRUE(run.contains(std::string("start ") + kFlashWrite));
    EXPECT_TRUE(run.contains(std::string("start ") + kFlashVerify));
    const auto trace = run.trace();
    EXPECT_EQ(std::count(trace.begin(), trace.end(), "exit Flintgen.exe 7"), 2);
    EXPECT_TRUE(run.contains("start " + start_notifier(kNewNotifier)));
    EXPECT_TRUE(run.contains("delete " + std::string(kWork) + "Flintgen.exe"));
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_FALSE(fs::exists(run.flash()));
}

}  // namespace

namespace {

// A description refused for its path, its key or its size ends the run before it starts with
// one short line that names the file and the field.
TEST(Pdloader, UnusableDescriptionIsOneLineAndCodeTwo) {
    const struct {
        json description;
        const char* field;
    } cases[] = {
        {{{"currentDir", "C:\\x/../.."}}, ": currentDir: the path climbs above the drive"},
        {{{"files", {{{"path", std::string("C:\\a\0b", 6)}}}}}, ": files[0].path: a name holds a character"},
        {{{"pd", {{std::string("flash\0ToolResult", 16), 1}}}}, ": pd.flash\\x00ToolResult: unknown field"},
        {{{"files", {{{"path", "C:\\" + std::string(5000, 'n')}}}}}, ": files[0].path: cannot lay out the disk: "},
    };
    for (const auto& c : cases) {
        const scenario::ProgramRun run(PDLOADER_EXE, c.description);
        EXPECT_EQ(run.exitCode, 2);
        const std::string err = run.err();
        EXPECT_EQ(err.rfind((run.folder / "machine.json").string() + c.field, 0), 0u) << err;
        EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;
        EXPECT_LE(err.size(), 301u);
        EXPECT_TRUE(run.events.empty());
    }
}

}  // namespace

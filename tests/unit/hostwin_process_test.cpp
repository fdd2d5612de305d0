// Processes of the simulated PC through the platform's process functions: the list, program
// look-up, the built-in command interpreter and programs that run as host processes.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "simpc/disk.h"
#include "simpc/processes.h"
#include "simpc/simpc.h"
#include "simpc/transcript.h"
#include "unit/machine_fixture.h"
#include "winplat.h"

namespace {

namespace fs = std::filesystem;
using nlohmann::json;

// Image paths of the two notifiers; the taskkill test starts the first and makes the second its
// child.
constexpr char kNewNotifier[] = "C:\\Program Files\\Orvik\\Wattrel\\Chimewell_v2.exe";
constexpr char kOldNotifier[] = "C:\\Program Files\\Orvik\\Chimewell\\Chimewell.exe";

// A described file with placeholder text at the given path, for tests that only need a file to
// exist there.
json placeholder(const std::string& path) {
    return {{"path", path}, {"text", "placeholder"}};
}

class Processes : public MachineTest {
protected:
    void Boot(json machine) {
        machine["currentDir"] = "C:\\Work\\";
        if (!machine.contains("processes")) {
            machine["processes"] = json::array({{{"pid", 4}, {"name", "System"}, {"openable", false}}});
        }
        if (!machine.contains("pd")) machine["pd"] = {{"notifierRunning", json::array()}};
        boot(machine.dump());
    }

    // Starts `commandLine`; the process information, or the last error in dwProcessId's place.
    static PROCESS_INFORMATION Start(std::string commandLine) {
        STARTUPINFOA startup{};
        startup.cb = sizeof startup;
        PROCESS_INFORMATION process{};
        // On failure pid 0 marks it and the last error goes in dwThreadId, so callers check only
        // the returned struct; e.g. "missing.exe" gives {0, ERROR_FILE_NOT_FOUND}.
        if (!CreateProcessA(nullptr, commandLine.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup,
                            &process)) {
            process.dwProcessId = 0;
            process.dwThreadId = GetLastError();
        }
        return process;
    }
    // Fails the test if the query fails, then returns 0.
    static DWORD ExitCode(HANDLE process) {
        DWORD code = 0;
        EXPECT_TRUE(GetExitCodeProcess(process, &code));
        return code;
    }
    static void Close(const PROCESS_INFORMATION& process) {
        CloseHandle(process.hProcess);
        CloseHandle(process.hThread);
    }
    // The "text" of every event of kind ev, in transcript order.
    static std::vector<std::string> Texts(const std::string& ev) {
        std::vector<std::string> texts;
        for (const json& e : simpc::events(ev)) texts.push_back(e["text"]);
        return texts;
    }
};

// Four entries in order: the two described processes, the old notifier added from notifierRunning
// with a fresh pid above 5404, and the program itself with the highest pid; Chimewell_v2.exe is
// listed once, already being described.
TEST_F(Processes, ListHoldsTheDescribedTheRunningNotifiersAndTheProgramItself) {
    Boot({{"processes", {{{"pid", 4}, {"name", "System"}, {"openable", false}}, {{"pid", 5404}, {"name", "Chimewell_v2.exe"}}}},
          {"pd", {{"notifierRunning", {"Chimewell_v2.exe", "Chimewell.exe"}}}}});
    const auto list = simpc::running_processes();
    ASSERT_EQ(list.size(), 4u);
    EXPECT_EQ(list[0].name, "System");
    EXPECT_EQ(list[1].pid, 5404u);
    EXPECT_EQ(list[2].name, "Chimewell.exe");
    EXPECT_EQ(list[2].imagePath, kOldNotifier);
    EXPECT_GT(list[2].pid, 5404u);
    EXPECT_EQ(list[3].name, "tool.exe");
    EXPECT_EQ(list[3].pid, simpc::self_pid());
    EXPECT_GT(list[3].pid, list[2].pid);

    // pid 4 is described as not openable, so access is denied; pid 0 is an invalid parameter.
    EXPECT_EQ(OpenProcess(PROCESS_TERMINATE, FALSE, 4), nullptr);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ACCESS_DENIED));
    EXPECT_EQ(OpenProcess(PROCESS_TERMINATE, FALSE, 0), nullptr);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
    // A handle serves only the access it was opened with.
    HANDLE notifier = OpenProcess(PROCESS_TERMINATE, FALSE, 5404);
    ASSERT_NE(notifier, nullptr);
    DWORD code = 0;
    // A PROCESS_TERMINATE handle cannot query the exit code or wait, and after the first
    // TerminateProcess succeeds a second one is refused.
    EXPECT_FALSE(GetExitCodeProcess(notifier, &code));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ACCESS_DENIED));
    EXPECT_EQ(WaitForSingleObject(notifier, 0), WAIT_FAILED);
    EXPECT_TRUE(TerminateProcess(notifier, 0));
    EXPECT_FALSE(TerminateProcess(notifier, 0));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ACCESS_DENIED));
    CloseHandle(notifier);
}

// C:\Tools holds the first Chimewell.exe found; "CHIMEWELL" still finds it with case ignored and
// .exe added; Chimewell_v2 exists only in C:\Work; Cmd.exe resolves to the built-in in System32,
// but an explicit C:\Tools\cmd.exe is not found.
TEST_F(Processes, ProgramIsLookedUpInTheProgramFolderThenTheCurrentFolderThenTheSystemFolder) {
    Boot({{"files", {placeholder("C:\\Tools\\Chimewell.exe"), placeholder("C:\\Work\\Chimewell.exe"),
                     placeholder("C:\\Work\\Chimewell_v2.exe"), placeholder("C:\\Work\\notes.exe")}}});
    struct Case {
        std::string commandLine;
        std::string image;     // "" when the start fails
        DWORD error;
    };
    const Case cases[] = {
        {"Chimewell.exe", "C:\\Tools\\Chimewell.exe", 0},
        {"CHIMEWELL", "C:\\Tools\\Chimewell.exe", 0},
        {"Chimewell_v2.exe --quiet", "C:\\Work\\Chimewell_v2.exe", 0},
        {"\"C:\\Work\\Chimewell.exe\" x", "C:\\Work\\Chimewell.exe", 0},
        {"Cmd.exe /C taskkill /im none.exe 2>NUL", "C:\\Windows\\System32\\cmd.exe", 0},
        {"missing.exe", "", ERROR_FILE_NOT_FOUND},
        {"C:\\Tools\\cmd.exe /C", "", ERROR_FILE_NOT_FOUND},
        {"notes.exe", "", ERROR_BAD_EXE_FORMAT},
    };
    for (const Case& c : cases) {
        const PROCESS_INFORMATION process = Start(c.commandLine);
        // A failed start still logs a process event with the command line and ok false.
        if (c.image.empty()) {
            EXPECT_EQ(process.dwProcessId, 0u) << c.commandLine;
            EXPECT_EQ(process.dwThreadId, c.error) << c.commandLine;
            const json start = simpc::events("process").back();
            EXPECT_EQ(start["cmdline"], c.commandLine);
            EXPECT_FALSE(start["ok"].get<bool>()) << c.commandLine;
            continue;
        }
        ASSERT_NE(process.dwProcessId, 0u) << c.commandLine;
        EXPECT_EQ(simpc::find_process(process.dwProcessId)->imagePath, c.image) << c.commandLine;
        // Every program started here has the program itself as parent.
        EXPECT_EQ(simpc::find_process(process.dwProcessId)->parentPid, simpc::self_pid());
        Close(process);
    }
}

// Expected per case: /t also ends the child, logged first; >NUL and 2>NUL drop the lines; an
// unknown name exits 128, yet with stderr sent to a file the run exits 1 with one stderr line;
// /pid 4 and dir exit 1.
TEST_F(Processes, TaskkillEndsProcessesByNameAndWithTTheirChildren) {
    struct Case {
        std::string command;
        std::vector<std::string> ended;
        DWORD exitCode;
        size_t outLines, errLines;
    };
    const Case cases[] = {
        {"Cmd.exe /C taskkill /im chimewell_v2.exe /f", {"Chimewell_v2.exe"}, 0, 1, 0},
        {"Cmd.exe /C taskkill /im Chimewell_v2.exe /t /f", {"Chimewell.exe", "Chimewell_v2.exe"}, 0, 2, 0},
        {"Cmd.exe /C taskkill /im Chimewell_v2.exe /t /f>NUL 2>NUL", {"Chimewell.exe", "Chimewell_v2.exe"}, 0, 0, 0},
        {"Cmd.exe /C taskkill /im nothing.exe", {}, 128, 0, 1},
        {"Cmd.exe /C taskkill /im nothing.exe 2>nul", {}, 128, 0, 0},
        {"Cmd.exe /C taskkill /im nothing.exe 2>err.txt", {}, 1, 0, 1},
        {"Cmd.exe /C taskkill /pid 4", {}, 1, 0, 2},
        {"Cmd.exe /C dir", {}, 1, 0, 1},
    };
    for (const Case& c : cases) {
        // Each case boots a fresh machine and shuts it down at the end, so terminate events and
        // output lines of one case do not count in the next.
        Boot({{"files", {placeholder(kNewNotifier), placeholder(kOldNotifier)}}});
        // The new notifier with a child: the old one, started by it.
        const PROCESS_INFORMATION parent = Start(std::string("\"") + kNewNotifier + "\"");
        // The child is started through start_process with parentPid set, so the tree exists
        // without the notifier running anything itself.
        simpc::StartRequest child;
        child.commandLine = std::string("\"") + kOldNotifier + "\"";
        child.parentPid = parent.dwProcessId;
        ASSERT_NE(simpc::start_process(child).pid, 0u);

        const PROCESS_INFORMATION cmd = Start(c.command);
        EXPECT_EQ(WaitForSingleObject(cmd.hProcess, INFINITE), WAIT_OBJECT_0) << c.command;
        EXPECT_EQ(ExitCode(cmd.hProcess), c.exitCode) << c.command;
        std::vector<std::string> ended;
        // Only terminate events count, in the order they were logged.
        for (const json& e : simpc::events("process")) {
            if (e["op"] == "terminate") ended.push_back(e["name"]);
        }
        EXPECT_EQ(ended, c.ended) << c.command;
        EXPECT_EQ(Texts("stdout").size(), c.outLines) << c.command;
        EXPECT_EQ(Texts("stderr").size(), c.errLines) << c.command;
        Close(cmd);
        Close(parent);
        simpc::shutdown(0);
    }
}

// Ids run out above the highest described pid and start again low: none is 0 or handed out twice,
// or "taskkill /t" would end the wrong process.
TEST_F(Processes, FreshIdsNeverWrapToZeroNorRepeat) {
    // Multiples of 4 above 0xFFFFF000 leave (0xFFFFFFFC - 0xFFFFF000) / 4 = 1023 ids; the program
    // takes one, and 600 starts need 1200, so handing out must start again low.
    const std::vector<uint32_t> described{4, 1004, 0xFFFFF000};
    json processes = json::array();
    for (const uint32_t pid : described) processes.push_back({{"pid", pid}, {"name", "x.exe"}});
    Boot({{"processes", processes}});
    std::vector<uint32_t> ids = described;
    ids.push_back(simpc::self_pid());
    simpc::StartRequest request;
    request.commandLine = "Cmd.exe /C taskkill /im nothing.exe 2>nul";
    // Each start uses a pid and a thread id, both checked below.
    for (int i = 0; i < 600; ++i) {  // two ids each: more than fit above the highest described pid
        const simpc::Started started = simpc::start_process(request);
        ASSERT_NE(started.pid, 0u);
        ids.push_back(started.pid);
        ids.push_back(started.threadId);
    }
    // The program's own pid is given above the highest described one.
    EXPECT_GT(simpc::self_pid(), 0xFFFFF000u);
    // Every id, pid or thread id, must be nonzero, a multiple of 4 and unique.
    EXPECT_TRUE(std::all_of(ids.begin(), ids.end(), [](uint32_t id) { return id != 0 && id % 4 == 0; }));
    std::sort(ids.begin(), ids.end());
    EXPECT_EQ(std::adjacent_find(ids.begin(), ids.end()), ids.end()) << "an id was handed out twice";
    // After sorting, the fourth-lowest id lies below 0xFFFFF000, so besides 4 and 1004 at least
    // two fresh ids came from low numbers.
    EXPECT_LT(ids[described.size()], 0xFFFFF000u) << "ids started again low";
}

// START returns at once: cmd exits 0 while the notifier keeps running with cmd as its parent; a 10
// ms wait times out and an unbounded wait throws instead of blocking.
TEST_F(Processes, StartDetachesTheProgramAndWaitingForItWouldHang) {
    Boot({{"files", {placeholder(kNewNotifier)}}});
    const PROCESS_INFORMATION cmd = Start(std::string("Cmd.exe /C START \"\" \"") + kNewNotifier + "\"");
    EXPECT_EQ(WaitForSingleObject(cmd.hProcess, INFINITE), WAIT_OBJECT_0);
    EXPECT_EQ(ExitCode(cmd.hProcess), 0u);
    const auto list = simpc::running_processes();
    const auto notifier = std::find_if(list.begin(), list.end(), [](const simpc::Process& p) { return p.name == "Chimewell_v2.exe"; });
    ASSERT_NE(notifier, list.end());
    EXPECT_EQ(notifier->parentPid, cmd.dwProcessId);
    EXPECT_FALSE(simpc::wait_process(notifier->pid, 10));
    EXPECT_THROW(simpc::wait_process(notifier->pid, std::nullopt), std::logic_error);
    Close(cmd);

    // START with a program that cannot be found makes cmd exit 1 with one stderr line naming the
    // path.
    const PROCESS_INFORMATION missing = Start("Cmd.exe /C START \"\" \"C:\\Nowhere\\x.exe\"");
    EXPECT_EQ(WaitForSingleObject(missing.hProcess, INFINITE), WAIT_OBJECT_0);
    EXPECT_EQ(ExitCode(missing.hProcess), 1u);
    EXPECT_EQ(Texts("stderr"), std::vector<std::string>{"The system cannot find the file C:\\Nowhere\\x.exe."});
    Close(missing);
}

// A host program (the system's shell, copied onto the simulated disk) runs in the host folder of
// its current directory, learns where the PD flash is, and shares the console.
TEST_F(Processes, HostProgramRunsInTheCurrentFolderAndSharesTheConsole) {
    // The shell is found through the current folder; its pwd is compared after canonical so a
    // symlinked host path still matches, SIMPC_PD_FLASH names root/pd/flash.bin, and the last
    // process event is the exit with code 3.
    Boot(json::object());
    fs::copy_file("/bin/sh", *simpc::host_path("C:\\Work\\sh.exe"));
    const PROCESS_INFORMATION shell = Start("sh.exe -c \"pwd; echo $SIMPC_PD_FLASH; echo oops >&2; exit 3\"");
    ASSERT_NE(shell.dwProcessId, 0u) << shell.dwThreadId;
    // The wait is on the thread handle, which is expected to signal once the program ends.
    EXPECT_EQ(WaitForSingleObject(shell.hThread, INFINITE), WAIT_OBJECT_0);
    EXPECT_EQ(ExitCode(shell.hProcess), 3u);
    const auto out = Texts("stdout");
    ASSERT_EQ(out.size(), 2u);
    EXPECT_EQ(fs::canonical(out[0]), fs::canonical(simpc::root() / "C" / "Work"));
    EXPECT_EQ(out[1], (simpc::root() / "pd" / "flash.bin").string());
    EXPECT_EQ(Texts("stderr"), std::vector<std::string>{"oops"});
    const json exit = simpc::events("process").back();
    EXPECT_EQ(exit["op"], "exit");
    EXPECT_EQ(exit["exitCode"], 3);
    Close(shell);

    // While running, a zero wait times out and the exit code reads STILL_ACTIVE; the code given to
    // TerminateProcess, 9, is the one read afterwards.
    const PROCESS_INFORMATION sleeper = Start("sh.exe -c \"sleep 30\"");
    EXPECT_EQ(WaitForSingleObject(sleeper.hProcess, 0), static_cast<DWORD>(WAIT_TIMEOUT));
    EXPECT_EQ(ExitCode(sleeper.hProcess), STILL_ACTIVE);
    EXPECT_TRUE(TerminateProcess(sleeper.hProcess, 9));
    EXPECT_EQ(WaitForSingleObject(sleeper.hProcess, INFINITE), WAIT_OBJECT_0);
    EXPECT_EQ(ExitCode(sleeper.hProcess), 9u);
    Close(sleeper);
}

// A host program the program leaves running goes on to its end, as on a PC: the machine waits
// for it at shutdown, and its end comes before the program's.
TEST_F(Processes, HostProgramLeftRunningEndsBeforeTheMachineShutsDown) {
    // The handles are closed before shutdown, yet shutdown(0) must wait for the shell: done.txt
    // exists in C:\Work, the shell's exit event with code 5 is third from the end, and the
    // machine's exit event is last.
    Boot(json::object());
    fs::copy_file("/bin/sh", *simpc::host_path("C:\\Work\\sh.exe"));
    const fs::path done = *simpc::host_path("C:\\Work\\done.txt");
    const PROCESS_INFORMATION shell = Start("sh.exe -c \"sleep 0.3; echo done >done.txt; exit 5\"");
    ASSERT_NE(shell.dwProcessId, 0u) << shell.dwThreadId;
    Close(shell);
    simpc::shutdown(0);

    EXPECT_TRUE(fs::exists(done));
    const auto& events = simpc::transcript();
    ASSERT_GE(events.size(), 3u);
    EXPECT_EQ(events[events.size() - 3], (json{{"ev", "process"}, {"op", "exit"}, {"pid", shell.dwProcessId},
                                               {"exitCode", 5}}));
    EXPECT_EQ(events.back()["ev"], "exit");
}

}  // namespace

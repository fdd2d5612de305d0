// The platform's built-in "PSAPI.DLL" over the simulated PC's process list, reached as a program
// reaches it: LoadLibraryA and GetProcAddress.
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "hostwin/testing.h"
#include "simpc/processes.h"
#include "simpc/simpc.h"
#include "simpc/transcript.h"
#include "unit/machine_fixture.h"
#include "winplat.h"

namespace {

using nlohmann::json;

using EnumProcessesFn = BOOL(WINAPI*)(DWORD*, DWORD, DWORD*);
using EnumProcessModulesFn = BOOL(WINAPI*)(HANDLE, HMODULE*, DWORD, DWORD*);
using GetModuleBaseNameFn = DWORD(WINAPI*)(HANDLE, HMODULE, LPSTR, DWORD);

// Both rights are needed together: the reading test below shows a handle with either one alone
// opens but reads nothing.
constexpr DWORD kRead = PROCESS_QUERY_INFORMATION | PROCESS_VM_READ;

// An export as the program's own pointer type, as a program converts GetProcAddress's result.
template <typename Fn>
Fn exported(HMODULE module, const char* name) {
    // GetProcAddress's result is cast to a plain function pointer type first and only then to
    // `Fn`, so a wrong `Fn` surfaces only when the export is called.
    return reinterpret_cast<Fn>(reinterpret_cast<void (*)()>(GetProcAddress(module, name)));
}

class Psapi : public MachineTest {
protected:
    // Registers the host layer's resets, so handles and loaded modules left by one test do not
    // carry over into the next boot.
    void SetUp() override { hostwin::register_resets(); }

    // Boots `machine` (with `faults`) and loads the module as a program does.
    void Load(const json& machine, const std::string& faults = "") {
        // The faults string goes to the boot, so an export named in it fails on the call count it
        // names, from the first call the test makes.
        boot(machine.dump(), {.faults = faults});
        module_ = LoadLibraryA("psapi.dll");
        ASSERT_NE(module_, nullptr);
        // The three lookups come after the module assertion; a null module would make each of them
        // fail.
        enumProcesses_ = exported<EnumProcessesFn>(module_, "EnumProcesses");
        enumModules_ = exported<EnumProcessModulesFn>(module_, "EnumProcessModules");
        baseName_ = exported<GetModuleBaseNameFn>(module_, "GetModuleBaseNameA");
        ASSERT_NE(enumProcesses_, nullptr);
        ASSERT_NE(enumModules_, nullptr);
        ASSERT_NE(baseName_, nullptr);
    }

    // The name GetModuleBaseNameA gives for the program of `pid`; "" when it fails.
    std::string NameOf(DWORD pid) {
        HANDLE process = OpenProcess(kRead, FALSE, pid);
        char name[MAX_PATH] = "";
        // When OpenProcess fails the length stays 0, so the result is "" rather than whatever is
        // in the buffer.
        const DWORD length = process != nullptr ? baseName_(process, nullptr, name, MAX_PATH) : 0;
        // The handle is closed on both the success and the failure path of the name lookup.
        if (process != nullptr) CloseHandle(process);
        return std::string(name, length);
    }

    HMODULE module_ = nullptr;
    EnumProcessesFn enumProcesses_ = nullptr;
    EnumProcessModulesFn enumModules_ = nullptr;
    GetModuleBaseNameFn baseName_ = nullptr;
};

// A machine running the processes of `list` (and the program itself) only.
json Processes(const json& list) {
    // The program itself joins the list even without an entry; when the list describes it with
    // "self", it takes that entry's place and name.
    return {{"processes", list}, {"pd", {{"notifierRunning", json::array()}}}};
}

TEST_F(Psapi, ModuleIsFoundByItsBareNameInAnyCaseAndExportsTheThreeFunctions) {
    Load(json::object());
    for (const char* name : {"PSAPI.DLL", "Psapi", "C:\\Windows\\System32\\psapi.dll"}) {
        // Each load is matched by a FreeLibrary, so the only reference left is the one Load took
        // and `module_` stays the same handle.
        EXPECT_EQ(LoadLibraryA(name), module_) << name;
        FreeLibrary(module_);
    }
    EXPECT_EQ(GetModuleHandleA("PSAPI"), module_);
    // Export lookup is exact: the lowercase spelling, the wide variant and the prefixed name are
    // all refused.
    for (const char* missing : {"enumprocesses", "GetModuleBaseNameW", "K32EnumProcesses"}) {
        EXPECT_EQ(GetProcAddress(module_, missing), nullptr) << missing;
        EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_PROC_NOT_FOUND));
    }
}

TEST_F(Psapi, EnumProcessesGivesTheListInOrderAndAsManyIdsAsFit) {
    Load(Processes(json::array({{{"pid", 4}, {"name", "System"}, {"openable", false}},
                    {{"pid", 600}, {"name", "wininit.exe"}},
                    {{"pid", 812}, {"name", "tool.exe"}, {"self", true}},
                    {{"pid", 96}, {"name", "explorer.exe"}}})));
    const std::vector<DWORD> all{4, 600, 812, 96};
    struct Case {
        DWORD cb;
        size_t filled;
    };
    // Each case is a byte count and the ids it holds, rounded down: 15 bytes hold 3 four-byte ids
    // and 3 bytes hold none. The 64-byte case shows a buffer larger than the list stops at the 4
    // there are.
    for (const Case c : {Case{64, 4}, Case{16, 4}, Case{15, 3}, Case{8, 2}, Case{3, 0}, Case{0, 0}}) {
        std::vector<DWORD> ids(16, 0xEEEEEEEE);
        DWORD needed = 0xEEEEEEEE;
        ASSERT_TRUE(enumProcesses_(ids.data(), c.cb, &needed)) << c.cb;
        // `needed` reports the bytes written, not the whole list's size: cb 8 gives 8, not 16.
        EXPECT_EQ(needed, c.filled * sizeof(DWORD)) << c.cb;
        EXPECT_EQ(std::vector<DWORD>(ids.begin(), ids.begin() + static_cast<long>(c.filled)),
                  std::vector<DWORD>(all.begin(), all.begin() + static_cast<long>(c.filled)))
            << c.cb;
        // The 16-slot buffer is filled with a marker first, so the slot right after the last
        // copied id must still hold it.
        EXPECT_EQ(ids[c.filled], 0xEEEEEEEE) << "nothing written past the ids that fit, cb " << c.cb;
    }
    DWORD needed = 0;
    // A null buffer with a zero size succeeds and writes nothing, whereas a null buffer with a
    // nonzero size is refused.
    EXPECT_TRUE(enumProcesses_(nullptr, 0, &needed));
    EXPECT_EQ(needed, 0u);
    EXPECT_FALSE(enumProcesses_(nullptr, 16, &needed));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));

    // An ended process leaves the list.
    HANDLE explorer = OpenProcess(PROCESS_TERMINATE, FALSE, 96);
    // TerminateProcess needs only PROCESS_TERMINATE, the one right requested here.
    ASSERT_TRUE(TerminateProcess(explorer, 1));
    CloseHandle(explorer);
    DWORD ids[8];
    ASSERT_TRUE(enumProcesses_(ids, sizeof ids, &needed));
    // Order is kept after the removal: the remaining three stay in their described order.
    EXPECT_EQ(std::vector<DWORD>(ids, ids + needed / sizeof(DWORD)), (std::vector<DWORD>{4, 600, 812}));
}

// The usual caller's list holds 1024 ids: on a busier machine it gets the first 1024 and a full
// list back.
TEST_F(Psapi, MoreProcessesThanTheListHoldsFillItExactly) {
    json list = json::array();
    // Ids 4, 8, … 4400 make 1100 described processes; with the program that is 1101, one more than
    // the usual 1024-slot list and beyond it.
    for (DWORD i = 1; i <= 1100; ++i) list.push_back({{"pid", i * 4}, {"name", "svchost.exe"}});
    Load(Processes(list));
    // One slot more than the size passed, so a write past 1024 ids would show in `ids[1024]`.
    std::vector<DWORD> ids(1025, 0);
    DWORD needed = 0;
    ASSERT_TRUE(enumProcesses_(ids.data(), 1024 * sizeof(DWORD), &needed));
    // 1024 ids times 4 bytes: a full buffer, which is the only sign a caller gets that the list
    // may be longer.
    EXPECT_EQ(needed, 4096u);
    // The described processes come first here, in order; the program itself is not among the first
    // 1024.
    for (DWORD i = 0; i < 1024; ++i) ASSERT_EQ(ids[i], (i + 1) * 4) << i;
    EXPECT_EQ(ids[1024], 0u);

    std::vector<DWORD> room(2000);
    ASSERT_TRUE(enumProcesses_(room.data(), static_cast<DWORD>(room.size() * sizeof(DWORD)), &needed));
    EXPECT_EQ(needed, 1101 * sizeof(DWORD)) << "the described ones and the program itself";
}

TEST_F(Psapi, ReadingAProcessNeedsBothRightsAndAnOpenableProcess) {
    Load(Processes(json::array({{{"pid", 4}, {"name", "System"}, {"openable", false}}, {{"pid", 96}, {"name", "explorer.exe"}}})));
    // An entry marked not openable is refused at OpenProcess with ERROR_ACCESS_DENIED, before any
    // psapi call.
    EXPECT_EQ(OpenProcess(kRead, FALSE, 4), nullptr);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ACCESS_DENIED));
    // Pid 0 and an unknown pid both give ERROR_INVALID_PARAMETER, not a separate not-found code.
    EXPECT_EQ(OpenProcess(kRead, FALSE, 0), nullptr);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
    EXPECT_EQ(OpenProcess(kRead, FALSE, 1234), nullptr) << "no such process";
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));

    struct Case {
        DWORD access;
        DWORD error;  // 0: reading works
    };
    // Opening succeeds with any of these rights; only a handle with both query and read rights can
    // then list modules or read a name.
    for (const Case c : {Case{kRead, 0}, Case{PROCESS_QUERY_INFORMATION, ERROR_ACCESS_DENIED},
                         Case{PROCESS_VM_READ, ERROR_ACCESS_DENIED}, Case{PROCESS_TERMINATE, ERROR_ACCESS_DENIED}}) {
        HANDLE process = OpenProcess(c.access, FALSE, 96);
        ASSERT_NE(process, nullptr);
        HMODULE first = nullptr;
        DWORD needed = 0;
        char name[32] = "";
        // Cleared first so the success case can check that no error was set along the way.
        SetLastError(0);
        EXPECT_EQ(enumModules_(process, &first, sizeof first, &needed), c.error == 0) << c.access;
        // `first` is still null in the failing cases, so the name call is tried with the null
        // module, which asks for the program's name; 12 is the length of "explorer.exe".
        EXPECT_EQ(baseName_(process, first, name, sizeof name), c.error == 0 ? 12u : 0u) << c.access;
        EXPECT_EQ(GetLastError(), c.error) << c.access;
        if (c.error == 0) {
            EXPECT_STREQ(name, "explorer.exe");
        }
        CloseHandle(process);
    }
    HMODULE first = nullptr;
    DWORD needed = 0;
    // A handle value that OpenProcess never returned is reported as ERROR_INVALID_HANDLE.
    EXPECT_FALSE(enumModules_(reinterpret_cast<HANDLE>(0x4444), &first, sizeof first, &needed));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));

    // A handle that outlives its process reads nothing.
    HANDLE process = OpenProcess(kRead | PROCESS_TERMINATE, FALSE, 96);
    ASSERT_TRUE(TerminateProcess(process, 0));
    EXPECT_FALSE(enumModules_(process, &first, sizeof first, &needed));
    // The handle itself stays valid after the process ends, so the error is ERROR_PARTIAL_COPY
    // rather than an invalid handle.
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_PARTIAL_COPY));
    CloseHandle(process);
}

TEST_F(Psapi, ModuleListStartsWithTheProgramAndTellsItsWholeSize) {
    Load(Processes(json::array({{{"pid", 96}, {"name", "explorer.exe"}}})));
    HANDLE other = OpenProcess(kRead, FALSE, 96);
    DWORD needed = 0;
    // A null buffer with size 0 is a valid size query; a process other than the program holds a
    // single module.
    ASSERT_TRUE(enumModules_(other, nullptr, 0, &needed)) << "the size query";
    EXPECT_EQ(needed, sizeof(HMODULE));
    HMODULE modules[4] = {};
    ASSERT_TRUE(enumModules_(other, modules, sizeof modules, &needed));
    EXPECT_EQ(needed, sizeof(HMODULE));
    char name[MAX_PATH];
    EXPECT_EQ(baseName_(other, modules[0], name, MAX_PATH), 12u);
    EXPECT_STREQ(name, "explorer.exe");
    // `module_` belongs to this program, not to pid 96, so naming it through the other process's
    // handle fails.
    EXPECT_EQ(baseName_(other, module_, name, MAX_PATH), 0u) << "a module of another process";
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
    CloseHandle(other);

    // The running program: itself, then what it loaded (this module); its pseudo handle reads too.
    HANDLE self = OpenProcess(kRead, FALSE, simpc::self_pid());
    // A handle from OpenProcess on the program's pid and the pseudo handle both list the program's
    // modules.
    for (HANDLE process : {self, GetCurrentProcess()}) {
        ASSERT_TRUE(enumModules_(process, modules, sizeof(HMODULE), &needed));
        // With room for one handle, `needed` is the whole list's size (two handles), unlike
        // EnumProcesses, which reports only what it copied.
        EXPECT_EQ(needed, 2 * sizeof(HMODULE)) << "only the first fits, the size is the whole list's";
        EXPECT_EQ(modules[0], GetModuleHandleA(nullptr));
        ASSERT_TRUE(enumModules_(process, modules, sizeof modules, &needed));
        EXPECT_EQ(modules[1], module_);
        // The loaded module's base name is reported as "PSAPI.DLL" (9 characters), whatever
        // spelling was used to load it.
        EXPECT_EQ(baseName_(process, modules[1], name, MAX_PATH), 9u);
        EXPECT_STREQ(name, "PSAPI.DLL");
        // A null module names the program; with no self entry described, it answers as "tool.exe",
        // 8 characters.
        EXPECT_EQ(baseName_(process, nullptr, name, MAX_PATH), 8u);
        EXPECT_STREQ(name, "tool.exe");
    }
    CloseHandle(self);
}

TEST_F(Psapi, BaseNameIsTheListedNameCutToTheBuffer) {
    Load(Processes(json::array({{{"pid", 700}, {"name", "Chimewell_v2.exe"}}, {{"pid", 812}, {"name", "TOOL.EXE"}, {"self", true}}})));
    // The name is taken as described, uppercase included, not folded.
    EXPECT_EQ(NameOf(812), "TOOL.EXE") << "the self entry's name as described";
    HANDLE process = OpenProcess(kRead, FALSE, 700);
    struct Case {
        DWORD size;
        DWORD length;
        const char* name;
    };
    // "Chimewell_v2.exe" has 16 characters: size 17 holds it and its terminator, size 16 keeps 15
    // characters plus the terminator, and size 1 holds only the terminator, giving length 0.
    for (const Case c : {Case{64, 16, "Chimewell_v2.exe"}, Case{17, 16, "Chimewell_v2.exe"},
                         Case{16, 15, "Chimewell_v2.ex"}, Case{5, 4, "Chim"}, Case{1, 0, ""}}) {
        char name[80];
        // Filling the buffer with 'x' shows where the terminator landed and that `name[c.size]`
        // was left alone.
        std::memset(name, 'x', sizeof name);
        EXPECT_EQ(baseName_(process, nullptr, name, c.size), c.length) << c.size;
        EXPECT_STREQ(name, c.name) << c.size;
        EXPECT_EQ(name[c.size], 'x') << "nothing written past the buffer, size " << c.size;
    }
    char unused = 'x';
    SetLastError(0);
    // A zero-size buffer is an error of its own, ERROR_INSUFFICIENT_BUFFER, and the one byte it
    // points to stays untouched.
    EXPECT_EQ(baseName_(process, nullptr, &unused, 0), 0u);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INSUFFICIENT_BUFFER));
    EXPECT_EQ(unused, 'x');
    CloseHandle(process);
}

TEST_F(Psapi, EachExportFailsAndIsCountedLikeAnyCall) {
    // The fault list names each export with a call number: the first EnumProcesses call, every
    // EnumProcessModules call, and the second GetModuleBaseNameA call.
    Load(Processes(json::array({{{"pid", 96}, {"name", "explorer.exe"}}})), "EnumProcesses#1,EnumProcessModules#*,GetModuleBaseNameA#2");
    DWORD ids[8];
    DWORD needed = 0xEEEEEEEE;
    // A faulted EnumProcesses reports ERROR_NOT_ENOUGH_MEMORY; the faulted module calls below
    // report ERROR_ACCESS_DENIED instead.
    EXPECT_FALSE(enumProcesses_(ids, sizeof ids, &needed));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_NOT_ENOUGH_MEMORY));
    EXPECT_EQ(needed, 0xEEEEEEEE) << "a failed call changes nothing";
    EXPECT_TRUE(enumProcesses_(ids, sizeof ids, &needed));

    HANDLE process = OpenProcess(kRead, FALSE, 96);
    HMODULE first = nullptr;
    EXPECT_FALSE(enumModules_(process, &first, sizeof first, &needed));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ACCESS_DENIED));
    char name[MAX_PATH];
    // The first name call succeeds and the second, the faulted one, returns 0.
    EXPECT_EQ(baseName_(process, nullptr, name, MAX_PATH), 12u);
    EXPECT_EQ(baseName_(process, nullptr, name, MAX_PATH), 0u);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ACCESS_DENIED));
    CloseHandle(process);

    // Only the faulted calls are recorded as fault events, each with its call number.
    EXPECT_EQ(simpc::events("fault"), (std::vector<json>{{{"ev", "fault"}, {"call", "EnumProcesses"}, {"nth", 1}},
                                                         {{"ev", "fault"}, {"call", "EnumProcessModules"}, {"nth", 1}},
                                                         {{"ev", "fault"}, {"call", "GetModuleBaseNameA"}, {"nth", 2}}}));
    // The per-call counts are written at shutdown, so the "calls" event can only be read after it.
    simpc::shutdown(0);
    const json counts = simpc::events("calls").at(0)["counts"];
    // Failed calls count as well: EnumProcesses is 2, one faulted call and one successful call.
    EXPECT_EQ(counts["EnumProcesses"], 2);
    EXPECT_EQ(counts["EnumProcessModules"], 1);
    EXPECT_EQ(counts["GetModuleBaseNameA"], 2);
}

// Ending the running program itself ends it there, with its exit code in the transcript.
TEST_F(Psapi, TerminatingTheProgramItselfEndsItWithTheCode) {
    // The process id in the file name keeps concurrent test runs from sharing one transcript.
    const std::string transcript = (std::filesystem::temp_directory_path() /
                                    ("psapi-self-" + std::to_string(getpid()) + ".jsonl")).string();
    const auto child = [&] {
        boot(Processes(json::array({{{"pid", 812}, {"name", "tool.exe"}, {"self", true}}})).dump(),
             {.transcriptPath = transcript});
        HANDLE self = OpenProcess(PROCESS_TERMINATE, FALSE, 812);
        TerminateProcess(self, 7);
        // If TerminateProcess returned, the exit code would be 100 rather than 7, which fails the
        // expectation.
        std::exit(100);  // not reached when the program ends
    };
    // The child runs in a separate process, so the program's ending does not end the test binary.
    EXPECT_EXIT(child(), ::testing::ExitedWithCode(7), "");
    std::ifstream file(transcript);
    std::vector<json> events;
    for (std::string line; std::getline(file, line);) events.push_back(json::parse(line));
    std::filesystem::remove(transcript);
    // The last three records are the terminate record, the call counts and the exit record; the
    // exit record shows 0 ms.
    ASSERT_GE(events.size(), 3u);
    EXPECT_EQ(events[events.size() - 3], (json{{"ev", "process"}, {"op", "terminate"}, {"pid", 812}, {"name", "tool.exe"},
                                               {"ok", true}, {"exitCode", 7}}));
    EXPECT_EQ(events[events.size() - 2]["ev"], "calls");
    EXPECT_EQ(events.back(), (json{{"ev", "exit"}, {"code", 7}, {"ms", 0}}));
}

}  // namespace

// Shared inside the process model: the running state of a process, the console, the host
// processes and the built-in command interpreter.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "simpc/machine.h"
#include "simpc/processes.h"

namespace simpc::proc {

// What the process model keeps from boot (internal::start_processes): the described processes and
// PD side, the program's own path, and the root folder that the programs it runs are told.
struct Setup {
    std::vector<ProcessDesc> processes;
    PdDesc pd;
    std::string program;
    std::filesystem::path root;
};
const Setup& setup();

// The platform's own programs: the built-in command interpreter and PowerShell, whose folder the
// search path (PATH) holds.
inline constexpr char kCmdPath[] = "C:\\Windows\\System32\\cmd.exe";
inline constexpr char kPowerShellFolder[] = "C:\\Windows\\System32\\WindowsPowerShell\\v1.0\\";
inline constexpr char kPowerShellPath[] = "C:\\Windows\\System32\\WindowsPowerShell\\v1.0\\powershell.exe";

enum class Stream { out, err };

struct HostChild;
// Stops the child if it still runs (processes_host.cpp).
struct HostChildEnd {
    void operator()(HostChild* child) const;
};
using HostChildPtr = std::unique_ptr<HostChild, HostChildEnd>;

struct ProcState {
    Process info;
    std::string currentDir;      // Windows path ending with a backslash
    bool outToNul = false;       // its standard output goes to NUL
    bool errToNul = false;
    HostChildPtr host;           // set while it runs as a host process
};

// The state of a process by id; null for an unknown id.
ProcState* state_of(uint32_t pid);
// Marks a process ended and records its "exit" event.
void mark_exited(ProcState& process, uint32_t exitCode);

// One line the process writes to the shared console: shown on this program's stream and
// recorded, unless that stream of the process goes to NUL.
void console_line(const ProcState& process, Stream stream, const std::string& text);

// The words of a command line, split and unquoted as the C run-time splits argv.
std::vector<std::string> split_arguments(const std::string& commandLine);
// The same for the arguments after the program's name, whose quoting rules differ from the name's.
std::vector<std::string> split_argument_text(std::string_view arguments);

// Host processes (processes_host.cpp).
struct SpawnResult {
    HostChildPtr child;
    uint32_t error = 0;          // the platform's error code when it did not start
};
SpawnResult spawn_host(const std::filesystem::path& program, const std::vector<std::string>& argv,
                       const std::filesystem::path& folder);
// Passes on what the child wrote and waits for its end (at most `timeoutMs`). Its exit code once
// it has ended.
std::optional<uint32_t> wait_host(ProcState& process, std::optional<uint32_t> timeoutMs);
// Ends the child at once; what it wrote so far is passed on.
void kill_host(ProcState& process);
// True when `file` starts like a program the host can run.
bool is_host_executable(const std::filesystem::path& file);

// The built-in command interpreter (processes_cmd.cpp): runs `arguments` (the command line after
// the program's name) and returns its exit code.
uint32_t run_cmd(ProcState& cmd, const std::string& arguments);
// The built-in powershell.exe (processes_powershell.cpp), the same way.
uint32_t run_powershell(ProcState& powershell, const std::string& arguments);

// The described notifier programs ("pd.notifiers"), which run simulated: whether `fileName` is one.
bool is_notifier(const std::string& fileName);

}  // namespace simpc::proc

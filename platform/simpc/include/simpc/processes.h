// The machine's processes: the list that process-status functions walk, the programs that start
// and end, and the console they share.
//
// The list starts from the description's "processes", the notifiers of "pd.notifierRunning" and
// the running program itself. Programs started later are of three kinds: the built-in programs
// "cmd.exe" of the system folder and "powershell.exe" of its PowerShell folder, which run to their
// end as they start; the notifier programs that the description lists in "pd.notifiers", simulated
// (they run until ended); and host executables (our stand-ins), which run as real host processes
// in the host folder of their current directory, their output passed to this program's console
// and recorded.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace simpc {

inline constexpr uint32_t kStillActive = 259;

// The system folder, which holds the platform's own programs.
inline constexpr char kSystemFolder[] = "C:\\Windows\\System32\\";

struct Process {
    uint32_t pid = 0;
    uint32_t parentPid = 0;      // 0: started before the machine's description took effect
    std::string name;            // file name of its program, as the process list shows it
    std::string imagePath;       // Windows path of its program file; empty when not known
    bool openable = true;        // false: opening it is refused (system processes)
    bool running = true;
    uint32_t exitCode = kStillActive;
};

// Processes that have not ended, in the order of the system's list.
std::vector<Process> running_processes();
// A process by id, ended ones included; nullopt for an id never used.
std::optional<Process> find_process(uint32_t pid);
// The running program itself.
uint32_t self_pid();

struct StartRequest {
    // Set: the program file, taken as it stands. Unset: the command line's first word names the
    // program, ".exe" added when it has no extension; a bare name is searched in the parent's
    // program folder, then the current folder, then the system folder, its 16-bit twin and the
    // Windows folder, then the search path (the PowerShell folder).
    std::optional<std::string> applicationName;
    std::string commandLine;
    std::optional<std::string> currentDir;  // unset: the parent's
    uint32_t parentPid = 0;
};

struct Started {
    uint32_t pid = 0;            // 0: the start failed
    uint32_t threadId = 0;
    uint32_t error = 0;          // the platform's error code when the start failed
};

// Starts a program; records a "process" start event. A built-in program runs to its end here.
Started start_process(const StartRequest& request);
// Waits until the process has ended, at most `timeoutMs` (unset: without limit). True when it
// has ended. Waiting without limit for a simulated program that never ends throws
// std::logic_error, since the machine would hang.
bool wait_process(uint32_t pid, std::optional<uint32_t> timeoutMs);
// Ends a running process with `exitCode`; records a "process" terminate event. False when the
// process is unknown or has ended. Ending the running program itself shuts the machine down.
bool terminate_process(uint32_t pid, uint32_t exitCode);

// Waits for the host processes still running to end and records their ends: on a PC a program
// runs on after the one that started it has ended (called at shutdown, before its exit event).
void let_host_processes_end();
// Forgets every process and stops the host processes still running (called at shutdown).
void reset_processes();

}  // namespace simpc

// Life of the simulated PC inside one process.
#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <string>

#include "simpc/machine.h"

namespace simpc {

struct Options {
    std::optional<std::string> machinePath = {};     // SIMPC_MACHINE
    std::optional<std::string> root = {};            // SIMPC_ROOT
    std::string script = {};                         // SIMPC_SCRIPT
    std::optional<std::string> transcriptPath = {};  // SIMPC_TRANSCRIPT
    std::string faults = {};                         // SIMPC_FAULTS
    std::string cut = {};                            // SIMPC_CUT
    bool traceCalls = false;                         // SIMPC_TRACE_CALLS
    // SIMPC_DRAW: whether shown dialogs are drawn on standard output; unset: only when it is a
    // terminal, so that test logs stay readable.
    std::optional<bool> drawDialogs = {};
    std::string programName = {};                    // the program's own name, without extension
};

// Throws DescriptionError for a variable that cannot be used.
Options options_from_environment(const std::string& programName);

// Starts the simulated PC for this process: the machine, its disk under the root folder, the
// person's script, the transcript. On a root that holds an earlier run's disk, this is the next
// boot of the same PC: what a PC keeps stays, the rest starts afresh (docs/simulated-pc.md).
// Throws DescriptionError for a description that cannot be used.
void boot(const Options& options);
// Starts it from a description given as JSON text (tests).
void boot_with(const std::string& machineJson, const Options& options);
// Ends it: runs the resets, writes the exit event, closes the transcript (whose events stay
// readable in memory until the next boot), removes a temporary root folder.
void shutdown(int exitCode);
bool booted();

// The simulated PC's own parts (processes, the card, the device tree) are reset by shutdown
// itself. The host layer above registers the resets of its own running state (open handles,
// loaded modules) once per process, from one place (hostwin::register_resets). Resets run at
// shutdown before the exit event, so that they may still record, and at a boot that follows one
// without shutdown.
void on_reset(std::function<void()> reset);

// The description as loaded, for the host layer above and the tests; the simulated PC's own parts
// are handed what they need at boot. Read-only: running state lives in the parts that own it.
const Machine& machine();
const Options& options();

// The host folder that holds the machine's disk (C:\ is root()/"C").
std::filesystem::path root();

}  // namespace simpc

// What boot and shutdown tell the parts of the simulated PC; not for users of the library.
#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "simpc/machine.h"

namespace simpc::internal {

// The program's lines on std::cout and std::cerr become events from boot to shutdown; stopping
// records an unfinished line.
void start_program_output();
void stop_program_output();

void start_person(const std::string& script);

// Ends the machine's run at once, as a power cut does; `point` names the call (SIMPC_CUT's form).
using PowerOff = std::function<void(const std::string& point)>;

struct CallPlan {
    std::string faults;       // SIMPC_FAULTS
    std::string cut;          // SIMPC_CUT
    PowerOff powerOff;        // what the cut does
    bool traceCalls = false;  // SIMPC_TRACE_CALLS: a call event as each counted call begins
    std::vector<IntruderDesc> intruder;  // the description's, each acting before its call
    std::string source;                  // the description, named in refusals
};

// The fault plan and the cut (throws DescriptionError for one that cannot be used) and the call
// counts, which are recorded as the calls event before the exit event.
void start_calls(const CallPlan& plan);
void record_call_counts();
void stop_calls();

void start_clock(bool virtualClock);

// Lays out the machine's disk under the root folder: folders, described files, attributes.
// `source` names the description in refusals.
void start_disk(const Machine& machine, const std::filesystem::path& root, const std::string& source);
void stop_disk();

// Writes one of the simulated PC's own files on the root: beside it first, then in its place, so
// that a cut or an end from outside leaves either the old file or the new one whole. Throws
// std::filesystem::filesystem_error where the host refuses.
void keep_file(const std::filesystem::path& file, const std::string& text);

// Running state made from the description at boot and dropped at shutdown.
void stop_card();
void start_devices(const std::vector<DeviceDesc>& described, bool deviceSetFails);
void stop_devices();
void start_registry(const std::vector<RegistryDesc>& described, const std::filesystem::path& root);
void stop_registry();
// The processes running at boot, the notifiers, the program's own path and what the programs the
// machine runs are told (the root, the PD flash tool's result); dropped by reset_processes.
void start_processes(const Machine& machine, const std::filesystem::path& root);

}  // namespace simpc::internal

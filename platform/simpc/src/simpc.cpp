#include "simpc/simpc.h"

#include <signal.h>
#include <unistd.h>

#include <cstdlib>
#include <vector>

#include "internal.h"
#include "simpc/card.h"
#include "simpc/clock.h"
#include "simpc/devices.h"
#include "simpc/processes.h"
#include "simpc/transcript.h"

namespace simpc {
namespace {

namespace fs = std::filesystem;

constexpr char kTestSource[] = "test description";

struct Pc {
    bool booted = false;
    Machine machine;
    Options options;
    fs::path root;
    bool temporaryRoot = false;
};

Pc& pc() {
    static Pc state;
    return state;
}

std::vector<std::function<void()>>& resets() {
    static std::vector<std::function<void()>> list;
    return list;
}

std::optional<std::string> environment(const char* name) {
    const char* value = std::getenv(name);
    if (value == nullptr || *value == '\0') return std::nullopt;
    return std::string(value);
}

fs::path make_root(const std::optional<std::string>& root) {
    std::error_code error;
    if (root) {
        fs::create_directories(*root, error);
        if (error) throw DescriptionError("SIMPC_ROOT: cannot create " + *root + ": " + error.message());
        return fs::absolute(*root);
    }
    std::string pattern = (fs::temp_directory_path() / "simpc-XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr) throw DescriptionError("cannot create a temporary folder for the disk");
    return pattern;
}

// Ends the running session; `exitCode` is recorded when given. The host layer above goes first,
// as its handles may still name processes and devices of this machine.
void end_session(std::optional<int> exitCode) {
    if (exitCode) let_host_processes_end();
    internal::stop_program_output();
    for (const auto& reset : resets()) reset();
    reset_processes();
    internal::stop_card();
    internal::stop_devices();
    internal::stop_registry();
    if (exitCode) {
        internal::record_call_counts();
        record({{"ev", "exit"}, {"code", *exitCode}, {"ms", now_ms()}});
    }
    internal::stop_calls();
    stop_transcript();
    internal::stop_disk();
    if (pc().temporaryRoot) {
        std::error_code ignored;
        fs::remove_all(pc().root, ignored);
    }
    pc() = Pc{};
}

// The power goes at once: the program gets no further call and no clean-up, the programs the
// machine runs go with it, and the transcript ends with the point. What the disk, the registry and
// the flashes hold stays as it is on the root for the next boot.
[[noreturn]] void power_off(const std::string& point) {
    record({{"ev", "cut"}, {"point", point}, {"ms", now_ms()}});
    reset_processes();
    stop_transcript();
    if (pc().temporaryRoot) {
        std::error_code ignored;
        fs::remove_all(pc().root, ignored);
    }
    ::kill(::getpid(), SIGKILL);
    std::_Exit(128 + SIGKILL);  // not reached
}

// `source` names the description in refusals.
void start(Machine machine, const Options& options, const std::string& source) {
    if (pc().booted) end_session(std::nullopt);
    if (machine.program.empty()) machine.program = "C:\\Tools\\" + options.programName + ".exe";
    Pc& state = pc();
    state.root = make_root(options.root);
    state.temporaryRoot = !options.root;
    state.machine = std::move(machine);
    state.options = options;
    state.booted = true;
    try {
        start_transcript(options.transcriptPath);
        internal::start_program_output();
        internal::start_person(options.script);
        internal::start_calls({options.faults, options.cut, power_off, options.traceCalls, state.machine.intruder, source});
        internal::start_clock(state.machine.virtualClock);
        internal::start_disk(state.machine, state.root, source);
        // Before the devices: a persistent disable is kept in the registry.
        internal::start_registry(state.machine.registry, state.root);
        internal::start_devices(state.machine.devices, state.machine.deviceSetFails);
        internal::start_processes(state.machine, state.root);
        start_card(state.machine.card, state.root / "card", [](const ControllerState& controller) {
            const std::optional<DeviceState> function =
                pci_function_state(controller.bus, controller.dev, controller.func);
            return !function || *function == DeviceState::started;
        });
    } catch (const DescriptionError&) {
        end_session(std::nullopt);
        throw;
    } catch (const fs::filesystem_error& e) {
        const std::string rootFolder = state.root.string();
        end_session(std::nullopt);
        throw DescriptionError(rootFolder + ": (top level): cannot start the machine: " + e.code().message());
    }
}

std::optional<bool> switch_of(const char* name) {
    const std::optional<std::string> value = environment(name);
    if (!value) return std::nullopt;
    if (*value != "0" && *value != "1") throw DescriptionError(std::string(name) + ": expected 0 or 1, got \"" + *value + "\"");
    return *value == "1";
}

}  // namespace

Options options_from_environment(const std::string& programName) {
    Options options;
    options.machinePath = environment("SIMPC_MACHINE");
    options.root = environment("SIMPC_ROOT");
    options.script = environment("SIMPC_SCRIPT").value_or("");
    options.transcriptPath = environment("SIMPC_TRANSCRIPT");
    options.faults = environment("SIMPC_FAULTS").value_or("");
    options.cut = environment("SIMPC_CUT").value_or("");
    options.traceCalls = switch_of("SIMPC_TRACE_CALLS").value_or(false);
    options.drawDialogs = switch_of("SIMPC_DRAW");
    options.programName = programName;
    return options;
}

void boot(const Options& options) {
    if (options.machinePath) {
        start(load_machine(*options.machinePath), options, *options.machinePath);
    } else {
        start(default_machine(), options, "default machine");
    }
}

void boot_with(const std::string& machineJson, const Options& options) {
    start(parse_machine(machineJson, kTestSource), options, kTestSource);
}

void shutdown(int exitCode) {
    if (pc().booted) end_session(exitCode);
}

bool booted() {
    return pc().booted;
}

void on_reset(std::function<void()> reset) {
    resets().push_back(std::move(reset));
}

const Machine& machine() {
    return pc().machine;
}

const Options& options() {
    return pc().options;
}

fs::path root() {
    return pc().root;
}

}  // namespace simpc

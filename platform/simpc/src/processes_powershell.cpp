// The built-in powershell.exe: starts a second powershell.exe the way the removal launch asks,
// or runs the USB4 removal script, whose pnputil takes the matching devices out of the tree.
// It runs hidden: it writes nothing to the console, and its exit code says whether it did its
// work (0) or not (1).
//
// On Windows the removal goes on after the launch returns; here it is over by then, which the
// programs cannot tell apart, since they look at the tree only later.
#include <filesystem>
#include <fstream>
#include <iterator>

#include "processes_internal.h"
#include "simpc/devices.h"
#include "simpc/disk.h"
#include "simpc/powershell.h"
#include "simpc/sha256.h"
#include "simpc/transcript.h"

namespace simpc::proc {
namespace {

namespace fs = std::filesystem;

bool is_folder(const std::string& winPath) {
    const auto host = host_path(winPath);
    std::error_code error;
    return host && fs::is_directory(*host, error);
}

// pnputil /remove-device for each present device the pattern takes; one the description does not
// let the script remove stays.
void remove_devices_like(const std::string& pattern) {
    for (const DevNode node : device_nodes()) {
        if (device_state(node) == DeviceState::removed || !script_can_remove(node)) continue;
        const std::string id = device_instance_id(node);
        if (like(id, pattern)) remove_device(id);
    }
}

// False when the script is no file of the disk.
bool run_removal_script(const std::string& path) {
    const auto host = host_path(path);
    std::error_code error;
    if (!host || !fs::is_regular_file(*host, error)) return false;
    std::ifstream file(*host, std::ios::binary);
    const std::string script{std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
    if (file.bad()) return false;
    record({{"ev", "script"}, {"path", path}, {"sha256", sha256(script)}});
    for (const std::string& pattern : removal_patterns(script)) remove_devices_like(pattern);
    return true;
}

}  // namespace

uint32_t run_powershell(ProcState& powershell, const std::string& arguments) {
    const PowerShellRun run = read_powershell_command(arguments, powershell.currentDir, is_folder);
    switch (run.kind) {
        case PowerShellRun::Kind::startPowerShell: {
            StartRequest request;
            request.commandLine = std::string("\"") + kPowerShellPath + "\" " + run.arguments;
            request.currentDir = run.currentDir;
            request.parentPid = powershell.info.pid;
            // The new one is built in too: it has run to its end here, as -Wait asks.
            return start_process(request).pid != 0 ? 0 : 1;
        }
        case PowerShellRun::Kind::runScript:
            return run_removal_script(run.scriptPath) ? 0 : 1;
        case PowerShellRun::Kind::nothing:
            break;
    }
    return 1;
}

}  // namespace simpc::proc

// A work folder and a current folder to the command that has PowerShell run the removal script,
// read back by the simulated PowerShell: the elevated one changes to exactly that current folder
// and runs exactly the script in that work folder, as Windows reads the paths. The input is the
// work folder's names, then a NUL, then the current folder's. A folder the builder refuses (no
// conversion through the ANSI code page) is skipped; one that Windows cannot read runs nothing.
// velt builds the command in ANSI; the shell hands PowerShell the machine's text of it, and the
// paths are compared as that text.
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "access/RemovalCommand.h"
#include "common/PayloadFiles.h"
#include "fuzz/fuzz_support.h"
#include "simpc/disk.h"
#include "simpc/powershell.h"
#include "simpc/text.h"

namespace {

constexpr char kOuterDir[] = "C:\\Tools\\";
constexpr char kPowerShell[] = "C:\\Windows\\System32\\WindowsPowerShell\\v1.0\\powershell.exe";

std::optional<std::string> as_windows_reads(const std::string& path) {
    const auto names = simpc::path_names(path, kOuterDir);
    if (!names) return std::nullopt;
    std::string full = "C:";
    for (const std::string& name : names->names) full += "\\" + name;
    return names->names.empty() ? "C:\\" : full;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const fuzz::MachineRun machine;
    const std::string input(reinterpret_cast<const char*>(data), size);
    const size_t split = std::min(input.find('\0'), input.size());
    const CString strWorkDir(("C:\\" + input.substr(0, split) + "\\").c_str());
    const CString strCurrentDir(("C:\\" + input.substr(std::min(split + 1, input.size()))).c_str());
    const CString strScript = payload::strPath(strWorkDir, payload::kRemovalScript);
    CString strParameters;
    try {
        strParameters = strRemovalParameters(kPowerShell, strCurrentDir, strScript);
    } catch (const std::runtime_error&) {
        return -1;
    }
    const auto script = as_windows_reads(simpc::text_from_ansi(strScript.GetString()));
    const auto current = as_windows_reads(simpc::text_from_ansi(strCurrentDir.GetString()));
    const std::string parameters = simpc::text_from_ansi(strParameters.GetString());
    const simpc::FolderTest anyFolder = [](const std::string&) { return true; };
    if (!script) {
        fuzz::check(!simpc::removal_script_path(parameters, kOuterDir, anyFolder),
                    "PowerShell runs a script whose path Windows cannot read");
        return 0;
    }
    if (!current) return -1;
    const auto outer = simpc::read_powershell_command(parameters, kOuterDir, anyFolder);
    fuzz::check(outer.kind == simpc::PowerShellRun::Kind::startPowerShell, "the outer PowerShell starts nothing");
    std::vector<std::string> asked;
    const auto inner = simpc::read_powershell_command(outer.arguments, outer.currentDir, [&asked](const std::string& path) {
        asked.push_back(path);
        return true;
    });
    fuzz::check(inner.kind == simpc::PowerShellRun::Kind::runScript && inner.scriptPath == *script,
                "PowerShell runs another script than the one built");
    fuzz::check(asked == std::vector<std::string>{*current}, "PowerShell changes to another folder than the current one");
    return 0;
}

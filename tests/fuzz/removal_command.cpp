// A work folder to the command that has PowerShell run the removal script from it, read back by
// the simulated PowerShell: the script it runs is exactly the script in that folder, as Windows
// reads the path (for a path already in that form, the path itself). A folder the builder refuses
// (no conversion through the ANSI code page) is skipped; one that Windows cannot read runs nothing.
#include <optional>
#include <stdexcept>
#include <string>

#include "access/RemovalCommand.h"
#include "common/PayloadFiles.h"
#include "fuzz/fuzz_support.h"
#include "simpc/disk.h"
#include "simpc/powershell.h"

namespace {

constexpr char kCurrentDir[] = "C:\\Tools\\";

std::optional<std::string> as_windows_reads(const std::string& path) {
    const auto names = simpc::path_names(path, kCurrentDir);
    if (!names || names->names.empty()) return std::nullopt;
    std::string full = "C:";
    for (const std::string& name : names->names) full += "\\" + name;
    return full;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const fuzz::MachineRun machine;
    const std::string below(reinterpret_cast<const char*>(data), size);
    const CString strWorkDir(("C:\\" + below + "\\").c_str());
    const CString strScript = payload::strPath(strWorkDir, payload::kRemovalScript);
    CString strParameters;
    try {
        strParameters = strRemovalParameters(strScript);
    } catch (const std::runtime_error&) {
        return -1;
    }
    const auto run = simpc::removal_script_path(strParameters.GetString(), kCurrentDir,
                                                [](const std::string&) { return true; });
    fuzz::check(run == as_windows_reads(strScript.GetString()), "PowerShell runs another script than the one built");
    return 0;
}

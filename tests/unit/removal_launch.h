// The parameters with which velt hands the USB4 removal script to powershell.exe through
// ShellExecuteA, for any work folder: velt's own quoted form, or the bare path of old.
#pragma once

#include <string>

#include "access/RemovalCommand.h"

namespace test {

inline constexpr char kSystemPowerShell[] = "C:\\Windows\\System32\\WindowsPowerShell\\v1.0\\powershell.exe";

// The old launch's fixed text around the bare path: PowerShell found by name, the current folder
// pasted unquoted through $wd.
inline constexpr char kLaunchHead[] =
    " -Command \"& {$wd = Get-Location; Start-Process -Wait powershell.exe -WindowStyle hidden -Verb RunAs "
    "-ArgumentList \\\"-ExecutionPolicy RemoteSigned -Command Set-Location $wd;";
inline constexpr char kLaunchTail[] = "\\\"}\"";

// The whole parameters for the script in `workFolder` (ending with a backslash): as velt builds
// them from the current folder `currentDir` (as GetCurrentDirectoryA gives it), or with the bare
// path of old.
inline std::string launch_params(const std::string& workFolder, bool quoted, const std::string& currentDir = "C:\\Tools") {
    const std::string script = workFolder + "RemoteUSB4.ps1";
    if (quoted) return strRemovalParameters(kSystemPowerShell, currentDir.c_str(), script.c_str()).GetString();
    return kLaunchHead + script + kLaunchTail;
}

}  // namespace test

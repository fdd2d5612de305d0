// The built-in powershell.exe's reading of its command line, in the few shapes that the system's
// programs use to launch the USB4 removal script, and of that script. The rules are those of
// Windows PowerShell 5.1 for the parts these shapes touch: the C run-time's split of the command
// line, "-Command" with the remaining arguments joined by single blanks, and PowerShell's own
// tokens (single-quoted literals, double-quoted strings with backtick escapes and variables, the
// typographic quotes counting as quotes). Text is the machine's (UTF-8) in and out.
//
// Pure: nothing here touches the machine; the caller says which folders exist.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace simpc {

// Whether a full Windows path names an existing folder.
using FolderTest = std::function<bool(const std::string& winPath)>;

// What one powershell.exe does with the arguments after its name.
struct PowerShellRun {
    enum class Kind {
        nothing,          // a command of another shape, or one that names no script
        startPowerShell,  // & { $v = Get-Location; ...; Start-Process powershell.exe ... -ArgumentList "..." }
        runScript,        // Set-Location <folder>; ...; <script>  (the Set-Location statements optional)
    };
    Kind kind = Kind::nothing;
    std::string arguments;   // startPowerShell: the arguments of the powershell.exe it starts
    std::string currentDir;  // startPowerShell: that one's current folder (the system folder when elevated)
    std::string scriptPath;  // runScript: the full path of the script
};

// `currentDir` is the process's current folder (a full path ending with a backslash): what
// Get-Location gives, and where the location starts.
PowerShellRun read_powershell_command(std::string_view arguments, const std::string& currentDir,
                                      const FolderTest& isFolder);

// The script that the removal launch runs: `params` handed to powershell.exe by the shell in
// `currentDir`, whose command starts a second powershell.exe, whose command runs the script.
// nullopt when either command has another shape or no script is named. Whether the file exists
// is not asked.
std::optional<std::string> removal_script_path(std::string_view params, const std::string& currentDir,
                                               const FolderTest& isFolder);

// The -like patterns of the script's removal pipelines, in order:
//   Get-PnpDevice | Where-Object { $_.InstanceId -like "<pattern>" } |
//       ForEach-Object { pnputil /remove-device $_.InstanceId }
// Other statements do nothing here. A script that PowerShell could not parse runs no statement.
// `script` is the file's bytes: UTF-8 or UTF-16 after a byte order mark, else ANSI.
std::vector<std::string> removal_patterns(std::string_view script);

// PowerShell's -like: `*`, `?` and `[...]` (characters and ranges), a backtick making the next
// character plain, without regard to case. A pattern that is not valid matches nothing.
bool like(std::string_view text, std::string_view pattern);

}  // namespace simpc

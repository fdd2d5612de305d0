// The command line that has PowerShell run the USB4 removal script from the work folder.
#pragma once

#include "afxwin.h"

// The parameters for PowerShell: an outer PowerShell that starts the elevated, hidden PowerShell
// `strPowerShellPath`, which changes to `strCurrentDir` and runs `strScriptPath`. Each path is
// passed as a literal, so blanks, quotes, `$`, `;` and backticks in it name that path and nothing
// else. Throws std::runtime_error when a path cannot be converted through the ANSI code page.
CString strRemovalParameters(const CString& strPowerShellPath, const CString& strCurrentDir,
                             const CString& strScriptPath);

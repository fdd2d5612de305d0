// The command line that has PowerShell run the USB4 removal script from the work folder.
#pragma once

#include "afxwin.h"

// The parameters for "powershell.exe": an outer PowerShell that starts an elevated, hidden one,
// which changes to the outer one's location and runs `strScriptPath`. The path is passed as a
// literal, so blanks, quotes, `$` and backticks in it name the script and nothing else. Throws
// std::runtime_error when the path cannot be converted through the ANSI code page.
CString strRemovalParameters(const CString& strScriptPath);

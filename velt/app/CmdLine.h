// The command-line text the dialog decides its run mode from.
#pragma once

#include "afxwin.h"

// Appends the tokens of `pszCmdLine` split at tabs and newlines, with nothing between them.
void vAppendCmdLineTokens(CString& strCmdLine, const char* pszCmdLine);

// The command-line text the dialog decides its run mode from, and the switches of an unattended
// run and of the usage.
#pragma once

#include "afxwin.h"

// Appends the tokens of `pszCmdLine` split at tabs and newlines, with nothing between them.
void vAppendCmdLineTokens(CString& strCmdLine, const char* pszCmdLine);

struct RunSwitches {
    bool bSilent = false;   // "/S": nobody at the screen
    bool bRestart = false;  // "/R" with "/S": the restart may happen
    bool bUsage = false;    // "/?": the usage, and nothing else
};

// Each switch is a word of its own (words part at spaces, tabs and newlines), case ignored, so
// that a path holding "/s" selects nothing. "/R" counts only beside "/S".
RunSwitches ParseRunSwitches(const char* pszCmdLine);

// How an unattended run answers a message box: OK to a notice, No to a question (no downgrade,
// no restart), Yes to the restart question when "/R" lets it (`bYes`).
int nUnattendedAnswer(UINT nType, bool bYes = false);

// What "/?" shows: the switches, the exit codes and where the log is.
CString strUsage(const CString& strLogFolder);

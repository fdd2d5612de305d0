// One copy at a time: the processes whose program file has a given file name, found through the
// process status library, which is loaded by name for each look and released after it. The
// dialog's routines of the same names forward here.
#pragma once

#include "afxwin.h"

namespace single_copy {

// The number of processes whose program file is named `pName` (this one included); 0 on a
// failure before the walk.
unsigned DetectProcess(const char* pName);
// The first such process's id; 0 when none matches or on failure.
DWORD GetProcessID(const char* pName);
// True when the process was opened and its termination accepted.
bool KillProcess(DWORD dwProcessId);

// Whether another copy of this program runs.
bool bAnotherCopyRuns();

// Ends an earlier copy of this program, if one runs: the first process in the system's list with
// this program's file name, which may be this copy itself; a copy writing flash is first waited
// for, and the flash writing mark held until it is ended. False when it cannot be told whether a
// copy writes: then nothing is ended.
bool bEndEarlierCopy();

}  // namespace single_copy

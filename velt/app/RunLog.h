// The run's log for support: every trace line and each line the run adds (a message and its
// answer, a controller's outcome, the exit code), with its time in UTC. The lines are kept in
// memory and written as the run ends, so that the log's own file work comes after everything the
// run does to the PC. It goes to a folder of velt's own under the Windows folder's "Logs", which
// only administrators and the system can write; the last kKeptRuns runs are kept: velt.log this
// run's, velt.1.log the one before, ... A log that cannot be written costs the run nothing.
#pragma once

#include "afxwin.h"

namespace run_log {

inline constexpr int kKeptRuns = 5;

// "C:\Windows\Logs\velt\"; empty when the Windows folder cannot be had.
CString strFolder();
// The trace lines go to the log from now on.
void vStart();
void vLine(const char* pszFormat, ...) __attribute__((format(printf, 1, 2)));
// A message box's text and the button that answered it.
void vMessage(const char* pszText, int nAnswer);
// Moves the earlier runs' logs on and writes this run's; the trace lines go to the debugger output
// only again. False when the log could not be written.
bool bEnd();

}  // namespace run_log

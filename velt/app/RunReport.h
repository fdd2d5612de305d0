// What a run of velt came to, as the dialog records it: how the start-up ended, each controller's
// outcome with its firmware before and after, the restart. The exit code and the log's summary
// lines are made from it.
#pragma once

#include <vector>

#include "app/CmdLine.h"
#include "discovery/ControllerRecord.h"

struct RunReport {
    bool bStopped = false;         // a stop's message ended the start-up
    bool bUpdated = false;         // the update run ran
    ControllerTable updated;       // as the writes left the records: outcomes, firmware before
    ControllerTable rescanned;     // the scan after the writes: firmware after
    bool bRestartStarted = false;  // the system took the request to restart
    bool bAnotherCopy = false;     // an unattended run found another copy running and did nothing
};

namespace exit_code {

inline constexpr int kPassed = 0;
inline constexpr int kDriverStop = -1;
// The Windows Installer's codes, which deployment tools read.
inline constexpr int kFailed = 1603;
inline constexpr int kAnotherCopy = 1618;
inline constexpr int kRestartStarted = 1641;
inline constexpr int kRestartNeeded = 3010;

}  // namespace exit_code

// Controllers whose firmware was written, and those whose update failed; a declined downgrade
// is neither.
int nWritten(const RunReport& report);
int nFailed(const RunReport& report);

// `nQuitCode` is the quit request's code: -1 after the driver stop, else 0.
int nExitCode(const RunSwitches& switches, const RunReport& report, int nQuitCode);

// One line per controller the update worked on: its place, chip, flash part, firmware before and
// after, outcome.
std::vector<CString> SummaryLines(const RunReport& report);

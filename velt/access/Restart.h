// Restarting the machine: the shutdown privilege taken in the program's own token, then the
// restart asked of the system.
#pragma once

#include "afxwin.h"

namespace restart {

// 0 when the program's token cannot be opened; otherwise the restart is asked for and the result
// of closing the token is returned. `bStarted` says whether the system took the request: a
// refused restart must not be reported as one under way.
int nRestartMachine(bool& bStarted);

}  // namespace restart

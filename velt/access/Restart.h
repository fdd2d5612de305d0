// Restarting the machine: the shutdown privilege taken in the program's own token, then the
// restart asked of the system.
#pragma once

#include "afxwin.h"

namespace restart {

// 0 when the program's token cannot be opened; otherwise the restart is asked for (its result is
// not examined) and the result of closing the token is returned.
int nRestartMachine();

}  // namespace restart

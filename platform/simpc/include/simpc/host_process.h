// Host processes that the simulated PC runs for our stand-in programs.
#pragma once

#include <sys/types.h>

#include "simpc/unique.h"

namespace simpc {

// Sends `signal` to a host process. False, sending nothing, for an id that is not positive: the
// host takes 0 as the caller's process group and -1 as every process the user may signal.
bool signal_host_process(pid_t pid, int signal);
// Kills a child of this process and reaps it; does nothing for an id that is not positive.
void stop_host_process(pid_t pid) noexcept;

// A child of this process that is stopped unless it has been reaped (release() when reaped).
using unique_host_process = unique_resource<pid_t, &stop_host_process, -1>;

}  // namespace simpc

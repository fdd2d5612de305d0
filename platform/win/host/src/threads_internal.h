// The program's threads on the host. They take turns: one runs at a time, and the turn passes
// only where the running thread starts a thread, gives another thread something to do, or waits,
// so a run's calls come in the same order every time and the fault plan's counts stay exact.
#pragma once

#include <functional>
#include <optional>

#include "winplat.h"

namespace hostwin::threads {

// The id of the calling thread; the thread the program started on has its own.
DWORD current();
bool is_first(DWORD thread);
// A thread that has started and not ended.
bool is_alive(DWORD thread);
// Runs each other thread that can go on, one after the other, until none can; then comes back.
void let_others_run();
// Lets the other threads run until `canGo` holds. The first thread gets false when none of them
// can go on and it still does not hold; another thread waits for its turn until it holds.
bool wait_until(const std::function<bool()>& canGo);
// The wait's result for a thread or an event handle; nullopt for any other handle.
std::optional<DWORD> wait_for_object(HANDLE handle, DWORD milliseconds);

}  // namespace hostwin::threads

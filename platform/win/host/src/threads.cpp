// Threads and events of the host platform, and the turns its threads take.
#include <condition_variable>
#include <cstdio>
#include <map>
#include <mutex>
#include <thread>

#include "handles.h"
#include "kernel_internal.h"
#include "simpc/clock.h"
#include "threads_internal.h"

namespace hostwin::threads {
namespace {

constexpr DWORD kFirstThread = 0x1004;

struct ProgramThread {
    std::function<bool()> canGo;  // what it waits for; empty once it may run
    DWORD resumer = 0;            // who gave it the turn, and gets it back
    bool resuming = false;        // it has given the turn on and waits for it to come back
    bool ended = false;
};

struct Turns {
    std::mutex mutex;
    std::condition_variable changed;
    DWORD running = kFirstThread;
    std::map<DWORD, ProgramThread> threads;  // all but the first; ended ones stay, ids are not reused
    DWORD nextId = kFirstThread + 4;
};

// Never destroyed: a thread may still wait for its turn as the process ends.
Turns& turns() {
    static Turns& state = *new Turns;
    return state;
}

thread_local DWORD t_self = kFirstThread;

void wait_for_turn(std::unique_lock<std::mutex>& lock) {
    turns().changed.wait(lock, [] { return turns().running == t_self; });
}

void give_turn(DWORD to) {
    turns().running = to;
    turns().changed.notify_all();
}

// Gives the turn to `id` and waits until it comes back.
void resume(std::unique_lock<std::mutex>& lock, DWORD id) {
    auto& threads = turns().threads;
    ProgramThread& other = threads.at(id);
    other.resumer = t_self;
    other.canGo = nullptr;
    // The first thread is not listed: nobody resumes it, it only gets the turn back.
    const auto self = threads.find(t_self);
    if (self != threads.end()) self->second.resuming = true;
    give_turn(id);
    wait_for_turn(lock);
    if (self != threads.end()) self->second.resuming = false;
}

bool run_one(std::unique_lock<std::mutex>& lock) {
    for (auto& [id, thread] : turns().threads) {
        if (id == t_self || thread.ended || thread.resuming) continue;
        if (thread.canGo && !thread.canGo()) continue;
        resume(lock, id);
        return true;
    }
    return false;
}

// The calling thread (not the first) gives the turn back until `canGo` holds.
void block_until(std::unique_lock<std::mutex>& lock, const std::function<bool()>& canGo) {
    ProgramThread& self = turns().threads.at(t_self);
    self.canGo = canGo;
    give_turn(self.resumer);
    wait_for_turn(lock);
}

struct OwnThread : KernelObject {
    explicit OwnThread(DWORD thread) : id(thread) {}
    DWORD id;
};

struct EventObject : KernelObject {
    EventObject(bool manual, bool initial) : manualReset(manual), signalled(initial) {}
    bool manualReset;
    bool signalled;
};

void start(DWORD id, LPTHREAD_START_ROUTINE routine, LPVOID parameter) {
    {
        std::unique_lock lock(turns().mutex);
        t_self = id;
        wait_for_turn(lock);
    }
    routine(parameter);
    std::unique_lock lock(turns().mutex);
    ProgramThread& self = turns().threads.at(id);
    self.ended = true;
    give_turn(self.resumer);
}

}  // namespace

DWORD current() {
    return t_self;
}

bool is_first(DWORD thread) {
    return thread == kFirstThread;
}

bool is_alive(DWORD thread) {
    if (is_first(thread)) return true;
    std::lock_guard lock(turns().mutex);
    auto it = turns().threads.find(thread);
    return it != turns().threads.end() && !it->second.ended;
}

void let_others_run() {
    std::unique_lock lock(turns().mutex);
    while (run_one(lock)) {
    }
}

bool wait_until(const std::function<bool()>& canGo) {
    std::unique_lock lock(turns().mutex);
    while (!canGo()) {
        if (run_one(lock)) continue;
        if (is_first(t_self)) return false;
        block_until(lock, canGo);
    }
    return true;
}

// The wait's result for a thread or an event; nullopt for any other handle.
std::optional<DWORD> wait_for_object(HANDLE handle, DWORD milliseconds) {
    std::function<bool()> done;
    std::shared_ptr<EventObject> event;
    if (auto thread = find_handle_as<OwnThread>(handle)) {
        const DWORD id = thread->id;
        done = [id] { return turns().threads.at(id).ended; };
    } else if ((event = find_handle_as<EventObject>(handle))) {
        done = [event] { return event->signalled; };
    } else {
        return std::nullopt;
    }
    if (!wait_until(done)) {
        if (milliseconds == INFINITE) {
            std::fprintf(stderr, "simpc: the program waits for ever: nothing in it can end the wait\n");
            return fail(ERROR_INVALID_HANDLE, WAIT_FAILED);
        }
        simpc::busy_ms(milliseconds);
        return static_cast<DWORD>(WAIT_TIMEOUT);
    }
    if (event && !event->manualReset) event->signalled = false;
    return WAIT_OBJECT_0;
}

}  // namespace hostwin::threads

using namespace hostwin;
using namespace hostwin::threads;

HANDLE WINAPI CreateThread(LPSECURITY_ATTRIBUTES, SIZE_T, LPTHREAD_START_ROUTINE lpStartAddress, LPVOID lpParameter,
                           DWORD dwCreationFlags, LPDWORD lpThreadId) {
    if (lpStartAddress == nullptr || dwCreationFlags != 0) return fail(ERROR_INVALID_PARAMETER, HANDLE{nullptr});
    DWORD id;
    {
        std::lock_guard lock(turns().mutex);
        id = turns().nextId;
        turns().nextId += 4;
        turns().threads[id];
    }
    std::thread(start, id, lpStartAddress, lpParameter).detach();
    const HANDLE handle = add_handle(std::make_shared<OwnThread>(id));
    if (lpThreadId != nullptr) *lpThreadId = id;
    let_others_run();
    return handle;
}

HANDLE WINAPI CreateEventA(LPSECURITY_ATTRIBUTES, BOOL bManualReset, BOOL bInitialState, LPCSTR lpName) {
    // Named events are shared between processes; no program here needs one.
    if (lpName != nullptr) return fail(ERROR_INVALID_PARAMETER, HANDLE{nullptr});
    return add_handle(std::make_shared<EventObject>(bManualReset != FALSE, bInitialState != FALSE));
}

BOOL WINAPI SetEvent(HANDLE hEvent) {
    const auto event = find_handle_as<EventObject>(hEvent);
    if (!event) return fail(ERROR_INVALID_HANDLE, FALSE);
    event->signalled = true;
    let_others_run();
    return TRUE;
}

// Processes of the simulated PC behind the platform's process functions.
#include <memory>
#include <string>

#include "process_internal.h"
#include "simpc/processes.h"
#include "simpc/text.h"
#include "sync_internal.h"
#include "threads_internal.h"
#include "winplat.h"

// The 64-bit layouts the platform documents.
static_assert(sizeof(STARTUPINFOA) == 104);
static_assert(sizeof(PROCESS_INFORMATION) == 24);

namespace hostwin {
namespace {

constexpr DWORD kSynchronize = 0x00100000;
constexpr DWORD kQueryLimitedInformation = 0x1000;
constexpr DWORD kProcessAllAccess = 0x001FFFFF;

// The process's one thread; it ends with the process.
struct ThreadObject : KernelObject {
    explicit ThreadObject(uint32_t id) : pid(id) {}
    uint32_t pid;
};

}  // namespace

std::shared_ptr<ProcessObject> process_for(HANDLE handle, DWORD rights, Rights needs) {
    auto process = handle == GetCurrentProcess() ? std::make_shared<ProcessObject>(simpc::self_pid(), kProcessAllAccess)
                                                 : find_handle_as<ProcessObject>(handle);
    if (!process) {
        SetLastError(ERROR_INVALID_HANDLE);
        return nullptr;
    }
    const DWORD granted = process->access & rights;
    if (needs == Rights::all ? granted != rights : granted == 0) {
        SetLastError(ERROR_ACCESS_DENIED);
        return nullptr;
    }
    return process;
}

}  // namespace hostwin

using namespace hostwin;

BOOL WINAPI CreateProcessA(LPCSTR lpApplicationName, LPSTR lpCommandLine, LPSECURITY_ATTRIBUTES,
                           LPSECURITY_ATTRIBUTES, BOOL, DWORD, LPVOID lpEnvironment,
                           LPCSTR lpCurrentDirectory, LPSTARTUPINFOA lpStartupInfo,
                           LPPROCESS_INFORMATION lpProcessInformation) {
    // The simulated programs always get the parent's environment.
    if ((!lpApplicationName && !lpCommandLine) || lpEnvironment || !lpStartupInfo ||
        !lpProcessInformation) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    simpc::StartRequest request;
    if (lpApplicationName) request.applicationName = simpc::text_from_ansi(lpApplicationName);
    request.commandLine = simpc::text_from_ansi(lpCommandLine ? lpCommandLine : lpApplicationName);
    if (lpCurrentDirectory) request.currentDir = simpc::text_from_ansi(lpCurrentDirectory);
    request.parentPid = simpc::self_pid();
    const simpc::Started started = simpc::start_process(request);
    if (started.pid == 0) {
        SetLastError(started.error);
        return FALSE;
    }
    lpProcessInformation->hProcess = add_handle(std::make_shared<ProcessObject>(started.pid, kProcessAllAccess));
    lpProcessInformation->hThread = add_handle(std::make_shared<ThreadObject>(started.pid));
    lpProcessInformation->dwProcessId = started.pid;
    lpProcessInformation->dwThreadId = started.threadId;
    return TRUE;
}

DWORD WINAPI WaitForSingleObject(HANDLE hHandle, DWORD dwMilliseconds) {
    if (const auto mutexWait = wait_for_mutex(hHandle, dwMilliseconds)) return *mutexWait;
    if (const auto objectWait = threads::wait_for_object(hHandle, dwMilliseconds)) return *objectWait;
    uint32_t pid;
    if (auto thread = find_handle_as<ThreadObject>(hHandle)) {
        pid = thread->pid;
    } else if (auto process = process_for(hHandle, kSynchronize)) {
        pid = process->pid;
    } else {
        return WAIT_FAILED;
    }
    const auto limit = dwMilliseconds == INFINITE ? std::nullopt : std::optional<uint32_t>(dwMilliseconds);
    return simpc::wait_process(pid, limit) ? WAIT_OBJECT_0 : static_cast<DWORD>(WAIT_TIMEOUT);
}

BOOL WINAPI GetExitCodeProcess(HANDLE hProcess, LPDWORD lpExitCode) {
    auto process = process_for(hProcess, PROCESS_QUERY_INFORMATION | kQueryLimitedInformation);
    if (!process) return FALSE;
    simpc::wait_process(process->pid, 0);  // a program that has just ended is noticed
    // Ended processes stay listed, so only a handle to an id the machine never used finds none.
    const auto listed = simpc::find_process(process->pid);
    if (!listed) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    *lpExitCode = listed->exitCode;
    return TRUE;
}

HANDLE WINAPI OpenProcess(DWORD dwDesiredAccess, BOOL, DWORD dwProcessId) {
    const auto process = simpc::find_process(dwProcessId);
    if (dwProcessId == 0 || !process || !process->running) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    if (!process->openable) {
        SetLastError(ERROR_ACCESS_DENIED);
        return nullptr;
    }
    return add_handle(std::make_shared<ProcessObject>(dwProcessId, dwDesiredAccess));
}

BOOL WINAPI TerminateProcess(HANDLE hProcess, UINT uExitCode) {
    auto process = process_for(hProcess, PROCESS_TERMINATE);
    if (!process) return FALSE;
    if (!simpc::terminate_process(process->pid, uExitCode)) {
        SetLastError(ERROR_ACCESS_DENIED);
        return FALSE;
    }
    return TRUE;
}

HANDLE WINAPI GetCurrentProcess(void) {
    return INVALID_HANDLE_VALUE;
}

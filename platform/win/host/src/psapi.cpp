// The platform's built-in "PSAPI.DLL": the process list and each process's modules, read from the
// simulated PC. Its exports are handed out as their dispatch, so that the program's calls through
// GetProcAddress are counted and can be failed like any other.
#include <algorithm>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "kernel_internal.h"
#include "process_internal.h"
#include "simpc/processes.h"
#include "simpc/text.h"

namespace hostwin {
namespace {

constexpr DWORD kReadRights = PROCESS_QUERY_INFORMATION | PROCESS_VM_READ;

// Where another process's program is mapped: the usual base of a 64-bit program. The handle only
// means something to these functions, as on the platform.
HMODULE other_program_module() {
    return reinterpret_cast<HMODULE>(uintptr_t{0x140000000});
}

struct ModuleEntry {
    HMODULE handle;
    std::string baseName;
};

// The program file first; the running program also has the modules it loaded.
std::vector<ModuleEntry> modules_of(const simpc::Process& process) {
    if (process.pid != simpc::self_pid()) return {{other_program_module(), process.name}};
    std::vector<ModuleEntry> list{{program_module(), process.name}};
    for (const auto& [handle, path] : loaded_modules()) list.push_back({handle, simpc::file_name_of(path)});
    return list;
}

// The process behind a handle that may read it; nullopt with the last error set otherwise.
std::optional<simpc::Process> readable_process(HANDLE handle) {
    const auto object = process_for(handle, kReadRights, Rights::all);
    if (!object) return std::nullopt;
    auto process = simpc::find_process(object->pid);
    // An ended process has no memory left to read.
    if (!process || !process->running) return fail(ERROR_PARTIAL_COPY, std::optional<simpc::Process>{});
    return process;
}

template <typename F>
FARPROC as_export(F* function) {
    // Through the one function type that every other converts to without complaint.
    return reinterpret_cast<FARPROC>(reinterpret_cast<void (*)()>(function));
}

}  // namespace

FARPROC psapi_export(const std::string& name) {
    struct Export {
        const char* name;
        FARPROC proc;
    };
    static const Export exports[] = {
        {"EnumProcessModules", as_export(&hostwin_EnumProcessModules)},
        {"EnumProcesses", as_export(&hostwin_EnumProcesses)},
        {"GetModuleBaseNameA", as_export(&hostwin_GetModuleBaseNameA)},
    };
    // Export names are matched exactly, as GetProcAddress matches them.
    const auto it = std::ranges::find(exports, name, &Export::name);
    return it == std::end(exports) ? nullptr : it->proc;
}

}  // namespace hostwin

using hostwin::fail;

BOOL WINAPI EnumProcesses(DWORD* lpidProcess, DWORD cb, LPDWORD lpcbNeeded) {
    if (lpcbNeeded == nullptr || (lpidProcess == nullptr && cb >= sizeof(DWORD))) {
        return fail(ERROR_INVALID_PARAMETER, FALSE);
    }
    // A list that is too small gets as many ids as fit; the caller sees it full and asks again.
    const auto list = simpc::running_processes();
    const size_t count = std::min<size_t>(list.size(), cb / sizeof(DWORD));
    for (size_t i = 0; i < count; ++i) lpidProcess[i] = list[i].pid;
    *lpcbNeeded = static_cast<DWORD>(count * sizeof(DWORD));
    return TRUE;
}

BOOL WINAPI EnumProcessModules(HANDLE hProcess, HMODULE* lphModule, DWORD cb, LPDWORD lpcbNeeded) {
    if (lpcbNeeded == nullptr || (lphModule == nullptr && cb >= sizeof(HMODULE))) {
        return fail(ERROR_INVALID_PARAMETER, FALSE);
    }
    const auto process = hostwin::readable_process(hProcess);
    if (!process) return FALSE;
    const auto list = hostwin::modules_of(*process);
    const size_t count = std::min<size_t>(list.size(), cb / sizeof(HMODULE));
    for (size_t i = 0; i < count; ++i) lphModule[i] = list[i].handle;
    *lpcbNeeded = static_cast<DWORD>(list.size() * sizeof(HMODULE));
    return TRUE;
}

DWORD WINAPI GetModuleBaseNameA(HANDLE hProcess, HMODULE hModule, LPSTR lpBaseName, DWORD nSize) {
    if (lpBaseName == nullptr && nSize > 0) return fail(ERROR_INVALID_PARAMETER, DWORD{0});
    const auto process = hostwin::readable_process(hProcess);
    if (!process) return 0;
    const auto list = hostwin::modules_of(*process);
    // No module: the program of that process.
    const auto module = hModule == nullptr ? list.begin()
                                           : std::ranges::find(list, hModule, &hostwin::ModuleEntry::handle);
    if (module == list.end()) return fail(ERROR_INVALID_HANDLE, DWORD{0});
    if (nSize == 0) return fail(ERROR_INSUFFICIENT_BUFFER, DWORD{0});
    // A name that does not fit is cut, and still ends with a null the caller can rely on.
    const std::string name = simpc::ansi_from_text(module->baseName);
    const size_t copied = std::min<size_t>(name.size(), nSize - 1);
    std::memcpy(lpBaseName, name.data(), copied);
    lpBaseName[copied] = '\0';
    return static_cast<DWORD>(copied);
}

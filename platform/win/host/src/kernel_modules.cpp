// Modules: the program's own, host shared objects loaded from the simulated disk (their files
// are held while loaded), and the platform's built-in modules.
#include <dlfcn.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <filesystem>
#include <map>
#include <memory>
#include <vector>

#include "kernel_internal.h"
#include "hostwin/testing.h"
#include "resets.h"
#include "simpc/disk.h"
#include "simpc/sha256.h"
#include "simpc/transcript.h"
#include "simpc/simpc.h"
#include "simpc/text.h"

namespace {

using hostwin::fail;
using simpc::file_name_of;
using simpc::fold_case;

std::vector<hostwin::BuiltinModule>& builtins() {
    // The platform's own modules, each with its export look-up; naming the look-up here also
    // links its source in.
    static std::vector<hostwin::BuiltinModule> modules{{"PSAPI.DLL", hostwin::psapi_export}};
    return modules;
}

struct Module {
    Module() = default;
    Module(const Module&) = delete;
    Module& operator=(const Module&) = delete;
    ~Module() {
        if (library != nullptr) {
            dlclose(library);
            simpc::release(heldPath);
        }
    }

    std::string path;         // full Windows path
    std::string heldPath;     // where the path led, the file held while loaded
    void* library = nullptr;  // dlopen handle, whose file is held; null for a built-in module
    std::function<FARPROC(const std::string&)> findBuiltin;  // set for a built-in module
    int references = 1;
    uint64_t loadOrder = 0;
};

std::map<HMODULE, std::unique_ptr<Module>>& modules() {
    // Never destroyed: static objects of the program (an IO binding, say) free their libraries
    // while static destruction runs.
    static auto* loaded = new std::map<HMODULE, std::unique_ptr<Module>>;
    return *loaded;
}

HMODULE find_loaded(const std::string& fullPath) {
    for (auto& [handle, module] : modules()) {
        if (simpc::same_ignoring_case(module->path, fullPath)) return handle;
    }
    return nullptr;
}

HMODULE add(std::unique_ptr<Module> module) {
    static uint64_t loads = 0;
    module->loadOrder = ++loads;
    auto handle = reinterpret_cast<HMODULE>(module.get());
    modules()[handle] = std::move(module);
    return handle;
}

const hostwin::BuiltinModule* find_builtin(const std::string& fileName) {
    for (const auto& module : builtins()) {
        if (simpc::same_ignoring_case(module.fileName, fileName)) return &module;
    }
    return nullptr;
}

// The platform's search for a bare file name: the program's folder, then the current folder.
std::string search(const std::string& fileName) {
    const std::string& program = simpc::machine().program;
    const std::string inProgramFolder = simpc::folder_of(program) + fileName;
    return simpc::attributes(inProgramFolder) != INVALID_FILE_ATTRIBUTES ? inProgramFolder
                                                                          : simpc::full_path(fileName);
}

HMODULE load_builtin(const hostwin::BuiltinModule& builtin) {
    auto module = std::make_unique<Module>();
    module->path = "C:\\Windows\\System32\\" + builtin.fileName;
    module->findBuiltin = builtin.find;
    return add(std::move(module));
}

void record_load(const std::string& fullPath, DWORD error, const std::optional<std::string>& digest = {}) {
    nlohmann::json event{{"ev", "library"}, {"op", "load"}, {"path", fullPath}, {"ok", error == ERROR_SUCCESS}};
    if (digest) event["sha256"] = *digest;
    if (error != ERROR_SUCCESS) event["error"] = error;
    simpc::record(std::move(event));
}

// The platform maps a library only when no handle open on its file has write access or denies
// reading.
HMODULE load_file(const std::string& fullPath) {
    const auto host = simpc::host_path(fullPath);
    const auto at = simpc::resolved_path(fullPath);
    std::error_code ignored;
    const bool file = host && std::filesystem::is_regular_file(*host, ignored);
    const DWORD error = !file                                                                     ? ERROR_MOD_NOT_FOUND
                      : !hostwin::sharing_allows(*at, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_DELETE) ? ERROR_SHARING_VIOLATION
                                                                                                         : ERROR_SUCCESS;
    if (error != ERROR_SUCCESS) {
        record_load(fullPath, error);
        return fail(error, HMODULE{});
    }
    // Read before the load, so that the digest is of the bytes loaded.
    const auto digest = simpc::sha256_of_file(*host);
    auto module = std::make_unique<Module>();
    module->path = fullPath;
    module->heldPath = *at;
    module->library = dlopen(host->c_str(), RTLD_NOW | RTLD_LOCAL);
    if (module->library == nullptr) {
        record_load(fullPath, ERROR_BAD_EXE_FORMAT, digest);
        return fail(ERROR_BAD_EXE_FORMAT, HMODULE{});
    }
    simpc::hold(module->heldPath);
    record_load(fullPath, ERROR_SUCCESS, digest);
    return add(std::move(module));
}

}  // namespace

void hostwin::unload_all_modules() {
    modules().clear();
}

namespace hostwin {

HMODULE program_module() {
    static int program;
    return reinterpret_cast<HMODULE>(&program);
}

void add_builtin_module(BuiltinModule module) {
    builtins().push_back(std::move(module));
}

std::vector<std::pair<HMODULE, std::string>> loaded_modules() {
    std::vector<std::pair<HMODULE, const Module*>> byLoad;
    for (const auto& [handle, module] : modules()) byLoad.emplace_back(handle, module.get());
    std::ranges::sort(byLoad, {}, [](const auto& entry) { return entry.second->loadOrder; });
    std::vector<std::pair<HMODULE, std::string>> list;
    for (const auto& [handle, module] : byLoad) list.emplace_back(handle, module->path);
    return list;
}

}  // namespace hostwin

HMODULE WINAPI LoadLibraryA(LPCSTR lpLibFileName) {
    if (lpLibFileName == nullptr || *lpLibFileName == '\0') return fail(ERROR_INVALID_PARAMETER, HMODULE{});
    const hostwin::AnsiPath named = hostwin::path_from_ansi(lpLibFileName);
    if (named.tooLong != ERROR_SUCCESS) return fail(named.tooLong, HMODULE{});
    std::string name = named.text;
    // A name without an extension is taken as a library.
    if (file_name_of(name).find('.') == std::string::npos) name += ".dll";
    const bool bare = name.find_first_of("\\/:") == std::string::npos;
    if (const auto* builtin = find_builtin(file_name_of(name))) {
        const std::string path = "C:\\Windows\\System32\\" + builtin->fileName;
        if (HMODULE loaded = find_loaded(path)) {
            ++modules()[loaded]->references;
            return loaded;
        }
        return load_builtin(*builtin);
    }
    const std::string path = bare ? search(name) : simpc::full_path(name);
    if (HMODULE loaded = find_loaded(path)) {
        ++modules()[loaded]->references;
        return loaded;
    }
    return load_file(path);
}

FARPROC WINAPI GetProcAddress(HMODULE hModule, LPCSTR lpProcName) {
    const auto it = modules().find(hModule);
    // The program itself exports nothing; exports are found by name, ordinals are not kept.
    if (it == modules().end() || lpProcName == nullptr || IS_INTRESOURCE(lpProcName)) {
        const bool known = it != modules().end() || hModule == nullptr || hModule == hostwin::program_module();
        return fail(known ? ERROR_PROC_NOT_FOUND : ERROR_INVALID_HANDLE, FARPROC{});
    }
    const Module& module = *it->second;
    FARPROC proc = module.findBuiltin ? module.findBuiltin(lpProcName)
                                      : reinterpret_cast<FARPROC>(dlsym(module.library, lpProcName));
    return proc != nullptr ? proc : fail(ERROR_PROC_NOT_FOUND, FARPROC{});
}

BOOL WINAPI FreeLibrary(HMODULE hLibModule) {
    const auto it = modules().find(hLibModule);
    if (it == modules().end()) return fail(ERROR_INVALID_HANDLE, FALSE);
    if (--it->second->references == 0) modules().erase(it);
    return TRUE;
}

HMODULE WINAPI GetModuleHandleA(LPCSTR lpModuleName) {
    if (lpModuleName == nullptr) return hostwin::program_module();
    const std::string wanted = fold_case(file_name_of(simpc::text_from_ansi(lpModuleName)));
    for (const auto& [handle, module] : modules()) {
        const std::string name = fold_case(file_name_of(module->path));
        if (name == wanted || name == wanted + ".dll") return handle;
    }
    return fail(ERROR_MOD_NOT_FOUND, HMODULE{});
}

DWORD WINAPI GetModuleFileNameA(HMODULE hModule, LPSTR lpFilename, DWORD nSize) {
    std::string path;
    if (hModule == nullptr || hModule == hostwin::program_module()) {
        path = simpc::machine().program;
    } else {
        const auto it = modules().find(hModule);
        if (it == modules().end()) return fail(ERROR_MOD_NOT_FOUND, DWORD{0});
        path = it->second->path;
    }
    path = simpc::ansi_from_text(path);
    if (nSize > path.size()) {
        std::memcpy(lpFilename, path.c_str(), path.size() + 1);
        return static_cast<DWORD>(path.size());
    }
    // Too small: as much as fits, still terminated, and the size of the buffer.
    if (nSize > 0) {
        std::memcpy(lpFilename, path.c_str(), nSize - 1);
        lpFilename[nSize - 1] = '\0';
    }
    return fail(ERROR_INSUFFICIENT_BUFFER, nSize);
}

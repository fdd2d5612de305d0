// Helpers shared by the kernel functions of the host platform.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "winplat.h"

namespace hostwin {

// Sets the last error and returns `result`, for the failure paths of the API functions.
template <typename T>
T fail(DWORD error, T result) {
    SetLastError(error);
    return result;
}

// The error for a path that does not exist: a missing folder on the way, or a missing last part.
DWORD missing_error(const std::string& winPath);

// The buffer rule of GetTempPathA and GetCurrentDirectoryA: the length without the terminating
// null when `text` fits, else the size needed including it (the buffer is left alone).
DWORD copy_or_need(const std::string& text, LPSTR buffer, DWORD size);

// The program's own module, as GetModuleHandleA(NULL) gives it.
HMODULE program_module();

// The modules the program has loaded, in the order they were first loaded: handle and full path.
std::vector<std::pair<HMODULE, std::string>> loaded_modules();

// An export of the built-in "PSAPI.DLL" by name, or null (psapi.cpp).
FARPROC psapi_export(const std::string& name);

}  // namespace hostwin

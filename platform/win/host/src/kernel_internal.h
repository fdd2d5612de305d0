// Helpers shared by the kernel functions of the host platform.
#pragma once

#include <optional>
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

// The buffer rule of GetTempPathA and GetCurrentDirectoryA, for the machine's `text` in ANSI: the
// length without the terminating null when it fits, else the size needed including it (the
// buffer is left alone).
DWORD copy_or_need(const std::string& text, LPSTR buffer, DWORD size);

// How long a full path an ANSI file call takes, and what a longer one fails with. A name of
// MAX_PATH characters or more fails every one of them with ERROR_FILENAME_EXCED_RANGE before
// it is looked at.
struct PathLimit {
    size_t fullPath;  // characters of the full path, without the null, that are too many
    DWORD error;
};
constexpr PathLimit kFilePathLimit{MAX_PATH, ERROR_PATH_NOT_FOUND};
// A new folder leaves room for an 8.3 name inside it.
constexpr PathLimit kNewFolderLimit{MAX_PATH - 12, ERROR_FILENAME_EXCED_RANGE};
// The current folder keeps room for its trailing backslash.
constexpr PathLimit kCurrentFolderLimit{MAX_PATH - 1, ERROR_FILENAME_EXCED_RANGE};

// A path as an ANSI file call names it: the machine's text of it, and the error when the call
// refuses it as too long (ERROR_SUCCESS otherwise).
struct AnsiPath {
    std::string text;
    DWORD tooLong;
};
AnsiPath path_from_ansi(LPCSTR name, PathLimit limit = kFilePathLimit);

// Whether the handles open on the file at `at` (a resolved path) let a new opening with `access`
// and `share` stand beside them.
bool sharing_allows(const std::string& at, DWORD access, DWORD share);
// Whether every handle open on it lets it be deleted or renamed.
bool deletable_while_open(const std::string& at);
// Whether a file at or below `at` is open through a handle.
bool open_within(const std::string& at);

// The folder the program made last, which %WORK% names to the description's intruder.
void remember_new_folder(const std::string& path);

// A security descriptor the platform handed out: whether it makes a new folder admin-only;
// nullopt when it is none of the platform's.
std::optional<bool> admin_only_descriptor(const void* descriptor);

// The program's own module, as GetModuleHandleA(NULL) gives it.
HMODULE program_module();

// The modules the program has loaded, in the order they were first loaded: handle and full path.
std::vector<std::pair<HMODULE, std::string>> loaded_modules();

// An export of the built-in "PSAPI.DLL" by name, or null (psapi.cpp).
FARPROC psapi_export(const std::string& name);

}  // namespace hostwin

// Modules of the host platform: host shared objects loaded by path, and the platform's own
// built-in modules.
#pragma once

#include <functional>
#include <string>

#include "winplat.h"

namespace hostwin {

// A module of the platform itself ("PSAPI.DLL"). LoadLibraryA finds it by its file name (any
// case, with or without a folder in front); `find` gives an export by name, or null.
struct BuiltinModule {
    std::string fileName;
    std::function<FARPROC(const std::string& exportName)> find;
};

// Makes a built-in module known, for the rest of the process.
void add_builtin_module(BuiltinModule module);

}  // namespace hostwin

// The host platform's entry and hooks that its tests reach as well; program code never includes
// this.
#pragma once

#include <cstddef>
#include <functional>
#include <optional>
#include <string>

#include "winplat.h"

namespace hostwin {

// Joins the host layer's resets (open handles, loaded modules, device information sets) to the
// simulated PC's shutdown, and makes its calls known to the fault plan; once per process, later
// calls do nothing. The program entry does this;
// a test that boots the simulated PC itself must do it first.
void register_resets();

// Boots the simulated PC from the environment, runs `program` and shuts down with its result;
// returns the process's exit code (2 for a machine description that cannot be used, 3 for an
// exception that escapes the program).
int run_program(const char* argv0, const std::function<int()>& program);

// The command-line text after the program's name: the arguments joined with blanks, one that
// holds a blank or a tab (or is empty) in quotation marks.
std::string command_line_text(int argc, char** argv);

// A module of the platform itself ("PSAPI.DLL"). LoadLibraryA finds it by its file name (any
// case, with or without a folder in front); `find` gives an export by name, or null.
struct BuiltinModule {
    std::string fileName;
    std::function<FARPROC(const std::string& exportName)> find;
};

// Makes a built-in module known, for the rest of the process.
void add_builtin_module(BuiltinModule module);

}  // namespace hostwin

namespace hostwin::testing {

// The program's resources are read from this compiled resource file (.res image) instead of the
// one embedded in the program; null puts the embedded one back. The bytes must outlive their use.
// (A resource is hidden from the program through the machine description: "hiddenResources".)
void use_program_resources(const void* res, size_t size);

// The program's registration with the restart manager on this boot, if it made one.
struct RestartRegistration {
    std::string commandLine;  // empty: restart with the same command line
    DWORD flags = 0;          // RESTART_NO_*
};
std::optional<RestartRegistration> restart_registration();

}  // namespace hostwin::testing

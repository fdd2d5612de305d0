// The start of a host program: the simulated PC around the program's own entry.
#pragma once

#include <functional>
#include <string>

namespace hostwin {

// Boots the simulated PC from the environment, runs `program` and shuts down with its result;
// returns the process's exit code (2 for a machine description that cannot be used, 3 for an
// exception that escapes the program).
int run_program(const char* argv0, const std::function<int()>& program);

// The command-line text after the program's name: the arguments joined with blanks, one that
// holds a blank or a tab (or is empty) in quotation marks.
std::string command_line_text(int argc, char** argv);

}  // namespace hostwin

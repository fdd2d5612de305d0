// How a program ends when an exception escapes it, alike on both builds: one line on standard
// error, "<program>: abnormal end: <what>", and exit code 3.
#pragma once

#include <exception>
#include <filesystem>
#include <string>

namespace winplat {

inline constexpr int kAbnormalEndCode = 3;

// Runs `program` and returns its result. An exception that escapes it ends it instead: `end` gets
// the line for standard error, named after the program file `argv0`, and returns the exit code.
template <typename Program, typename End>
int run_guarded(const char* argv0, Program program, End end) {
    const std::string prefix = std::filesystem::path(argv0).stem().string() + ": abnormal end: ";
    try {
        return program();
    } catch (const std::exception& e) {
        return end(prefix + e.what());
    } catch (...) {
        return end(prefix + "unknown exception");
    }
}

}  // namespace winplat

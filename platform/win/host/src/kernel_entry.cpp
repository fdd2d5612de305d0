#include "hostwin/testing.h"

#include <cstdio>
#include <exception>
#include <filesystem>

#include "simpc/simpc.h"
#include "simpc/transcript.h"

namespace hostwin {
namespace {

// What the platform's run-time library returns for a program it ends abnormally.
constexpr int kAbnormalEndCode = 3;
constexpr int kBadDescriptionCode = 2;

int abnormal_end(const std::string& program, const std::string& what) {
    const std::string line = program + ": abnormal end: " + what;
    // What the program wrote before comes first; the line itself passes by the program's streams,
    // as it is recorded here once.
    simpc::record_unfinished_output();
    std::fprintf(stderr, "%s\n", line.c_str());
    simpc::record({{"ev", "stderr"}, {"text", line}});
    simpc::shutdown(kAbnormalEndCode);
    return kAbnormalEndCode;
}

}  // namespace

int run_program(const char* argv0, const std::function<int()>& program) {
    const std::string name = std::filesystem::path(argv0).stem().string();
    register_resets();
    try {
        simpc::boot(simpc::options_from_environment(name));
    } catch (const simpc::DescriptionError& e) {
        std::fprintf(stderr, "%s\n", e.what());
        return kBadDescriptionCode;
    }
    int code = 0;
    try {
        code = program();
    } catch (const std::exception& e) {
        return abnormal_end(name, e.what());
    } catch (...) {
        return abnormal_end(name, "unknown exception");
    }
    simpc::shutdown(code);
    // A run whose transcript misses events must not pass for a success.
    return simpc::transcript_lost() ? simpc::kTranscriptLostExitCode : code;
}

std::string command_line_text(int argc, char** argv) {
    std::string text;
    for (int i = 1; i < argc; ++i) {
        const std::string argument = argv[i];
        const bool quoted = argument.empty() || argument.find_first_of(" \t") != std::string::npos;
        text += (i > 1 ? " " : "") + (quoted ? "\"" + argument + "\"" : argument);
    }
    return text;
}

}  // namespace hostwin

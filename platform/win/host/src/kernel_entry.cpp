#include "hostwin/testing.h"

#include <cstdio>
#include <filesystem>

#include "simpc/simpc.h"
#include "simpc/transcript.h"
#include "winplat/abnormal_end.h"

namespace hostwin {
namespace {

constexpr int kBadDescriptionCode = 2;

int abnormal_end(const std::string& line) {
    // What the program wrote before comes first; the line itself passes by the program's streams,
    // as it is recorded here once.
    simpc::record_unfinished_output();
    std::fprintf(stderr, "%s\n", line.c_str());
    simpc::record({{"ev", "stderr"}, {"text", line}});
    simpc::shutdown(winplat::kAbnormalEndCode);
    return winplat::kAbnormalEndCode;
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
    bool ended = false;
    const int code = winplat::run_guarded(argv0, program, [&](const std::string& line) {
        ended = true;
        return abnormal_end(line);
    });
    if (ended) return code;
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

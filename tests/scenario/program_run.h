// Runs a host program whole on a described machine and reads back what it did.
#pragma once

#include <signal.h>
#include <stdlib.h>
#include <sys/wait.h>

#include <filesystem>
#include <map>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "ChangeRecordKey.h"
#include <nlohmann/json.hpp>

namespace scenario {

namespace fs = std::filesystem;
using nlohmann::json;

inline std::string read_text(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// One run of `program` on the default machine with `overrides` on top, the person acting by
// `script`; standard input is not a terminal, so an exhausted script takes the defaults.
class ProgramRun {
public:
    // `transcript`: where the transcript goes instead of a file of the run's folder; `faults`: the
    // platform calls to fail; `root`: the machine's disk folder, for runs that share one (the
    // caller removes it), instead of one of the run's own; `cut`: where the power is cut.
    ProgramRun(const std::string& program, const json& overrides, const std::string& script = "",
               const std::string& arguments = "", const std::string& transcript = "",
               const std::string& faults = "", const std::string& root = "", const std::string& cut = "") {
        std::string pattern = (fs::temp_directory_path() / "scenario-XXXXXX").string();
        folder = mkdtemp(pattern.data());
        std::ofstream(folder / "machine.json") << overrides.dump();
        const std::string command = "SIMPC_CUT='" + cut + "' SIMPC_FAULTS='" + faults + "' SIMPC_DRAW=1 SIMPC_MACHINE='" + (folder / "machine.json").string() + "' SIMPC_ROOT='" +
                                    (root.empty() ? (folder / "root").string() : root) + "' SIMPC_TRANSCRIPT='" +
                                    (transcript.empty() ? (folder / "transcript.jsonl").string() : transcript) +
                                    "' SIMPC_SCRIPT='" + script + "' '" +
                                    program + "' " + arguments + " </dev/null >'" + (folder / "out").string() +
                                    "' 2>'" + (folder / "err").string() + "'";
        const int status = std::system(command.c_str());
        exitCode = WIFEXITED(status) ? static_cast<signed char>(WEXITSTATUS(status)) : -1000;
        // The shell may run the program as its child and pass its signal on as 128 + the number.
        cutOff = (WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) ||
                 (WIFEXITED(status) && WEXITSTATUS(status) == 128 + SIGKILL);
        std::istringstream lines(read_text(folder / "transcript.jsonl"));
        for (std::string line; std::getline(lines, line);) events.push_back(json::parse(line));
        keep_transcript();
    }
    ~ProgramRun() { fs::remove_all(folder); }
    ProgramRun(const ProgramRun&) = delete;
    ProgramRun& operator=(const ProgramRun&) = delete;

    std::vector<json> of(const std::string& ev) const {
        std::vector<json> found;
        for (const json& e : events) {
            if (e["ev"] == ev) found.push_back(e);
        }
        return found;
    }
    std::string out() const { return read_text(folder / "out"); }
    // The registry values set in the machine's own keys: velt's record of its changes, which has
    // tests of its own, left out.
    std::vector<json> machine_values_set() const {
        std::vector<json> found;
        for (const json& e : of("registry")) {
            if (e["op"] == "set" && !is_change_record(e)) found.push_back(e);
        }
        return found;
    }
    static bool is_change_record(const json& e) {
        return std::string(e["key"]).rfind(kChangeRecordKey, 0) == 0;
    }

private:
    // With SCENARIO_TRANSCRIPTS set, each run's transcript is kept in that folder as
    // <suite>.<test>.<run>.jsonl, so that two builds' runs can be compared
    // (scripts/compare-transcripts.py).
    void keep_transcript() const {
        const char* keep = std::getenv("SCENARIO_TRANSCRIPTS");
        const auto* test = ::testing::UnitTest::GetInstance()->current_test_info();
        if (keep == nullptr || *keep == '\0' || test == nullptr) return;
        std::string name = std::string(test->test_suite_name()) + "." + test->name();
        for (char& c : name) {
            if (c == '/') c = '_';
        }
        static std::map<std::string, int> runs;
        std::ofstream out(fs::path(keep) / (name + "." + std::to_string(++runs[name]) + ".jsonl"));
        for (const json& e : events) out << e.dump() << '\n';
    }

public:
    std::string err() const { return read_text(folder / "err"); }

    fs::path folder;
    int exitCode = -1000;  // the exit status as the platform's signed exit code
    bool cutOff = false;   // ended as a power cut ends it
    std::vector<json> events;
};

}  // namespace scenario

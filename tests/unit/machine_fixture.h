// The one way the platform and simulated-PC tests boot the simulated PC, and what they read back
// from it.
#pragma once

#include <unistd.h>

#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "simpc/simpc.h"
#include "simpc/transcript.h"

namespace test {

// The text of every debugger line of this boot, in order.
inline std::vector<std::string> debug_lines() {
    std::vector<std::string> lines;
    for (const auto& event : simpc::events("debug")) lines.push_back(event["text"]);
    return lines;
}

}  // namespace test

// A simulated PC booted for one test on a known root folder (for tests that look at the host's
// files behind it), and shut down after the test. The program it runs is none of ours: the layer
// below the programs must not depend on which one it is.
class MachineTest : public ::testing::Test {
protected:
    MachineTest() = default;
    explicit MachineTest(std::string program) : program_(std::move(program)) {}

    // Boots with `options`; the root folder and the program are this fixture's unless they name theirs.
    void boot(const std::string& json = "{}", simpc::Options options = {}) {
        if (!options.root) options.root = root_.string();
        if (options.programName.empty()) options.programName = program_;
        simpc::boot_with(json, options);
    }
    void TearDown() override {
        if (simpc::booted()) simpc::shutdown(0);
        std::filesystem::remove_all(root_);
    }

    std::filesystem::path root_ =
        std::filesystem::temp_directory_path() / ("machine-test-" + std::to_string(getpid()));

private:
    std::string program_ = "tool";
};

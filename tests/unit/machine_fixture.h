// The one way the unit tests boot the simulated PC, and what they read back from it.
#pragma once

#include <unistd.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app/Payload.h"
#include "app/veltDlg.h"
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

// A simulated PC booted as velt's machine for one test, on a known root folder (for tests that
// look at the host's files behind it), and shut down after the test.
class MachineTest : public ::testing::Test {
protected:
    void boot(const std::string& json = "{}", const std::string& script = "", const std::string& faults = "") {
        simpc::Options options;
        options.root = root_.string();
        options.script = script;
        options.faults = faults;
        options.programName = "velt";
        simpc::boot_with(json, options);
    }
    void TearDown() override {
        if (simpc::booted()) simpc::shutdown(0);
        std::filesystem::remove_all(root_);
    }

    std::filesystem::path root_ =
        std::filesystem::temp_directory_path() / ("machine-test-" + std::to_string(getpid()));
};

// velt's dialog object on a booted machine, reachable through g_pDlg, with its work folders set.
class VeltDialogTest : public MachineTest {
protected:
    void Boot(const std::string& machineJson) {
        boot(machineJson);
        dlg_.emplace();
        g_pDlg = &*dlg_;
        bSetWorkFolders(dlg_->m_strWorkDir, dlg_->m_strAppsDir);
    }
    void TearDown() override {
        dlg_.reset();
        MachineTest::TearDown();
    }

    CveltDlg& Dlg() { return *dlg_; }

    std::optional<CveltDlg> dlg_;
};

// Fixtures that boot the simulated PC for each test and shut it down after it.
#pragma once

#include <unistd.h>

#include <filesystem>
#include <optional>
#include <string>

#include <gtest/gtest.h>

#include "app/Payload.h"
#include "app/veltDlg.h"
#include "simpc/simpc.h"

// A simulated PC on a known root folder, for tests that look at the host's files behind it.
class MachineTest : public ::testing::Test {
protected:
    void boot(const std::string& json = "{}", const std::string& script = "") {
        simpc::Options options;
        options.root = root_.string();
        options.script = script;
        options.programName = "velt";
        simpc::boot_with(json, options);
    }
    void TearDown() override {
        simpc::shutdown(0);
        std::filesystem::remove_all(root_);
    }

    std::filesystem::path root_ =
        std::filesystem::temp_directory_path() / ("machine-test-" + std::to_string(getpid()));
};

// velt's dialog object on a booted machine, reachable through g_pDlg, with its work folders set.
class VeltDialogTest : public ::testing::Test {
protected:
    void Boot(const std::string& machineJson) {
        simpc::Options options;
        options.programName = "velt";
        simpc::boot_with(machineJson, options);
        dlg_.emplace();
        g_pDlg = &*dlg_;
        vSetWorkFolders(dlg_->m_strWorkDir, dlg_->m_strAppsDir);
    }
    void TearDown() override {
        g_pDlg = nullptr;
        dlg_.reset();
        simpc::shutdown(0);
    }

    CveltDlg& Dlg() { return *dlg_; }

    std::optional<CveltDlg> dlg_;
};

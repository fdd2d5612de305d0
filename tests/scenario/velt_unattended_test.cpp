// velt started by a deployment tool or a script: the unattended run and its exit codes, the exit
// code of an attended run, the usage, the window shown while it works and the log it leaves.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "scenario/program_run.h"
#include "scenario/velt_checks.h"

namespace {

using nlohmann::json;
using scenario::ProgramRun;
using namespace scenario::velt;

constexpr char kSignOfLife[] = "Norvane 717x firmware update in progress";
constexpr char kUsageStart[] = "velt writes the firmware it carries";

std::vector<std::string> io_calls(const ProgramRun& run, const std::string& call) {
    std::vector<std::string> found;
    for (const json& e : run.of("io")) {
        if (e["call"] == call) found.push_back(e["call"]);
    }
    return found;
}

std::string host_file(const ProgramRun& run, const std::string& relative) {
    std::ifstream in(run.folder / "root" / relative, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

std::string log_of(const ProgramRun& run) {
    return host_file(run, "C/Windows/Logs/velt/velt.log");
}

struct UnattendedCase {
    const char* name;
    json machine;
    const char* arguments;
    const char* faults;
    int code;
    size_t writes;    // fwUpdate calls that went through (a failed one is a fault event)
    bool restart;     // a restart asked of the system
    const char* logged;  // a line the log holds
};

json with_processes(const json& list) {
    return {{"processes", list}, {"pd", {{"notifierRunning", json::array()}}}};
}

// velt carrying no runtime DLL: the start-up stops with its message before the IO library.
json without_runtime() {
    return {{"hiddenResources", {{{"type", "EXFLIE"}, {"name", 143}}}}};
}

class VeltUnattended : public ::testing::TestWithParam<UnattendedCase> {};

// Nothing waits for a person: no box, no dialog, no sign-of-life window; the answers and the
// outcome are in the log, the exit code is the Windows Installer's.
TEST_P(VeltUnattended, WaitsForNobodyAndEndsWithTheInstallersCode) {
    const UnattendedCase& c = GetParam();
    const ProgramRun run(VELT_EXE, c.machine, "", c.arguments, "", c.faults);
    EXPECT_EQ(exit_code(run), c.code) << run.err();
    EXPECT_EQ(run.exitCode, static_cast<signed char>(c.code & 0xFF));
    EXPECT_TRUE(run.of("msgbox").empty());
    EXPECT_TRUE(run.of("dialog").empty());
    EXPECT_TRUE(run.of("window").empty());
    EXPECT_EQ(io_calls(run, "fwUpdate").size(), c.writes);
    EXPECT_EQ(run.of("restart").size(), c.restart ? 1u : 0u);
    const std::string log = log_of(run);
    EXPECT_NE(log.find(c.logged), std::string::npos) << log;
    EXPECT_NE(log.find("exit code " + std::to_string(c.code) + "\r\n"), std::string::npos) << log;
}

INSTANTIATE_TEST_SUITE_P(
    Runs, VeltUnattended,
    ::testing::Values(
        UnattendedCase{"BothWritten", json::object(), "/S", "", 3010, 2, false,
                       "message \"Update or erase successfully. Reboot now?\" answered No"},
        UnattendedCase{"LowerCase", json::object(), "/s", "", 3010, 2, false, "outcome: Update fw pass"},
        UnattendedCase{"RestartAllowed", json::object(), "/S /R", "", 1641, 2, true,
                       "message \"Update or erase successfully. Reboot now?\" answered Yes"},
        // A refused restart is still to be made: 3010, not 1641.
        UnattendedCase{"RestartRefused", json::object(), "/S /R", "InitiateShutdownA#1", 3010, 2, false,
                       "InitiateShutdownA fail, dwErrorCode 5"},
        UnattendedCase{"OneWriteFails", json::object(), "/S", "fwUpdate#2", 1603, 1, false, "outcome: Update fw fail"},
        UnattendedCase{"StopMessage", without_runtime(), "/S", "", 1603, 0, false,
                       "message \"Extract DLL fail. Please close the tool and try it again.\" answered OK"},
        UnattendedCase{"DriverStop", {{"card", {{"loadDriverResults", {0}}}}}, "/S", "", 1603, 0, false,
                       "message \"Load IO Driver fail. Please close the tool and try it again.\" answered OK"},
        UnattendedCase{"AnotherCopy", with_processes({{{"pid", 812}, {"name", "velt.exe"}}}), "/S", "", 1618, 0, false,
                       "another copy of velt is running; nothing done"},
        UnattendedCase{"ChipListing", json::object(), "/S /V", "", 0, 0, false,
                       "message \"NRV7170 A1 NRV7170 A1 \" answered OK"}),
    [](const ::testing::TestParamInfo<UnattendedCase>& info) { return std::string(info.param.name); });

// The unattended run does to the PC what an attended one does, but for the restart question.
TEST(VeltUnattendedRun, LeavesThePcAsTheAttendedRunDoes) {
    const ProgramRun silent(VELT_EXE, json::object(), "", "/S");
    const ProgramRun attended(VELT_EXE, json::object(), "no,ok");
    EXPECT_EQ(registry_data(silent, "IdleInWorkingState"), registry_data(attended, "IdleInWorkingState"));
    for (const char* flash : {"card/flash-05-00-0.rom", "card/flash-08-00-0.rom"}) {
        EXPECT_EQ(host_file(silent, flash), host_file(attended, flash)) << flash;
        EXPECT_FALSE(host_file(silent, flash).empty()) << flash;
    }
    EXPECT_FALSE(std::filesystem::exists(silent.folder / "root" / "C/Users/user/AppData/Local/Temp/velt/nrviodll.dll"));
}

struct AttendedCase {
    const char* name;
    json machine;
    const char* script;
    const char* faults;
    int code;
};

class VeltAttendedExit : public ::testing::TestWithParam<AttendedCase> {};

// 0 for a run that passed, -1 for the driver stop as before; a failed update or a stop message is
// no longer reported as success.
TEST_P(VeltAttendedExit, TellsAFailedUpdateFromAPassedOne) {
    const AttendedCase& c = GetParam();
    const ProgramRun run(VELT_EXE, c.machine, c.script, "", "", c.faults);
    EXPECT_EQ(exit_code(run), c.code) << run.err();
}

INSTANTIATE_TEST_SUITE_P(
    Runs, VeltAttendedExit,
    ::testing::Values(AttendedCase{"Passed", json::object(), "no,ok", "", 0},
                      AttendedCase{"RestartAccepted", json::object(), "yes,ok", "", 0},
                      AttendedCase{"BothWritesFail", json::object(), "ok", "fwUpdate#*", 1603},
                      AttendedCase{"OneWriteFails", json::object(), "no,ok", "fwUpdate#1", 1603},
                      AttendedCase{"StopMessage", without_runtime(), "ok,close", "", 1603},
                      AttendedCase{"DriverStop", {{"card", {{"loadDriverResults", {0}}}}}, "ok", "", -1},
                      AttendedCase{"NothingFound", {{"devices", json::array()}, {"card", {{"controllers", json::array()}}}},
                                   "ok", "", 0}),
    [](const ::testing::TestParamInfo<AttendedCase>& info) { return std::string(info.param.name); });

// "/?" shows the usage and touches nothing: no file, no registry value, no device, no IO call.
TEST(VeltUsage, ShowsTheUsageAndTouchesNothing) {
    for (const char* arguments : {"/?", "--help", "/S /?"}) {
        const ProgramRun run(VELT_EXE, json::object(), "ok", arguments);
        EXPECT_EQ(exit_code(run), 0) << arguments;
        const auto boxes = run.of("msgbox");
        if (std::string(arguments) == "/S /?") {
            EXPECT_TRUE(boxes.empty()) << arguments;
        } else {
            ASSERT_EQ(boxes.size(), 1u) << arguments;
            EXPECT_EQ(std::string(boxes[0]["text"]).rfind(kUsageStart, 0), 0u) << boxes[0]["text"];
            EXPECT_NE(std::string(boxes[0]["text"]).find("C:\\Windows\\Logs\\velt\\velt.log"), std::string::npos);
        }
        for (const char* ev : {"file", "registry", "device", "io", "shell", "process", "window", "dialog", "restart"}) {
            EXPECT_TRUE(run.of(ev).empty()) << arguments << ": " << ev;
        }
    }
}

// The window is shown before velt touches the PC, counts the start-up's steps and each
// controller's write, and is closed before the dialog is shown.
TEST(VeltSignOfLife, ShowsHowFarTheWorkIsUntilTheDialog) {
    const ProgramRun run(VELT_EXE, json::object(), "no,ok");
    std::vector<std::string> seen;
    size_t shownAt = 0, closedAt = 0, dialogAt = 0, firstRegistry = 0;
    std::vector<size_t> writesAt, writingAt;
    for (size_t i = 0; i < run.events.size(); ++i) {
        const json& e = run.events[i];
        if (e["ev"] == "window" && e["caption"] == kSignOfLife) {
            if (e["when"] == "shown") shownAt = i;
            if (e["when"] == "closed") closedAt = i;
            ASSERT_EQ(e["texts"].size(), e["when"] == "closed" ? e["texts"].size() : 2u) << e.dump();
            if (e["when"] == "changed") {
                seen.push_back(e["texts"][1]);
                if (std::string(e["texts"][1]).rfind("Writing", 0) == 0) writingAt.push_back(i);
            }
        }
        if (e["ev"] == "dialog" && e["when"] == "shown" && dialogAt == 0) dialogAt = i;
        if (e["ev"] == "registry" && firstRegistry == 0) firstRegistry = i;
        if (e["ev"] == "io" && e["call"] == "fwUpdate") writesAt.push_back(i);
    }
    std::vector<std::string> expected;
    for (int step = 1; step <= 12; ++step) expected.push_back("Preparing the card: step " + std::to_string(step) + " of 12");
    expected.insert(expected.end(), {"Writing the firmware: controller 1 of 2", "Writing the firmware: controller 2 of 2",
                                     "Reading the controllers' firmware again"});
    EXPECT_EQ(seen, expected);
    EXPECT_LT(shownAt, firstRegistry);
    EXPECT_LT(closedAt, dialogAt);
    ASSERT_EQ(writesAt.size(), 2u);
    ASSERT_EQ(writingAt.size(), 2u);
    EXPECT_LT(writingAt[0], writesAt[0]);
    EXPECT_LT(writesAt[0], writingAt[1]);
    EXPECT_LT(writingAt[1], writesAt[1]);
    const auto shown = run.of("window");
    ASSERT_FALSE(shown.empty());
    EXPECT_EQ(shown[0]["texts"][0],
              "The firmware of the USB4 card is being updated. Do not restart or turn off the PC until the result is shown.");
}

// The window is a sign of life and nothing more: where it cannot be had or told of a step, the
// update runs as it would with it.
TEST(VeltSignOfLife, ItsFailuresLeaveTheUpdateAsItIs) {
    for (const char* fault : {"CreateEventA#1", "CreateThread#1", "CreateDialogParamA#1", "PostThreadMessageA#1",
                              "WaitForSingleObject#1"}) {
        const ProgramRun run(VELT_EXE, json::object(), "no,ok", "", "", fault);
        EXPECT_EQ(run.exitCode, 0) << fault;
        EXPECT_EQ(io_calls(run, "fwUpdate").size(), 2u) << fault;
        EXPECT_FALSE(run.of("dialog").empty()) << fault;
    }
}

// Support gets one log a run: the trace lines with their times, the boxes and their answers, a
// line per controller and the exit code; the runs before are kept beside it.
TEST(VeltLog, HoldsTheTraceTheAnswersAndEachControllersOutcome) {
    const auto root = std::filesystem::temp_directory_path() / ("velt-log-" + std::to_string(getpid()));
    std::filesystem::remove_all(root);
    const ProgramRun first(VELT_EXE, json::object(), "no,ok", "", "", "", root.string());
    const ProgramRun second(VELT_EXE, json::object(), "no,ok", "", "", "fwUpdate#1", root.string());
    auto read = [&root](const char* name) {
        std::ifstream in(root / "C/Windows/Logs/velt" / name, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    };
    const std::string log = read("velt.log");
    for (const char* part :
         {"2026-01-01 00:01:00.000Z velt started with \"\"\r\n", "Z CveltDlg::OnInitDialog:", "g_LoaDll.LoadNrvIODriver return, bRes=1",
          "message \"Update or erase successfully. Reboot now?\" answered No\r\n",
          "controller bus 05 dev 00 func 0: chip NRV7170 A1, flash ", "outcome: Update fw fail\r\n",
          "controller bus 08 dev 00 func 0: chip NRV7170 A1, flash ", "outcome: Update fw pass\r\n",
          "Z exit code 1603\r\n"}) {
        EXPECT_NE(log.find(part), std::string::npos) << part << "\n" << log;
    }
    EXPECT_NE(read("velt.1.log").find("Z exit code 0\r\n"), std::string::npos);
    std::filesystem::remove_all(root);
}

}  // namespace

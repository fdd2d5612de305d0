// What a run of velt comes to: the switches, the answers of an unattended run, the exit code, the
// summary lines and the log with the runs it keeps.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <regex>
#include <string>
#include <vector>

#include "app/CmdLine.h"
#include "app/RunLog.h"
#include "app/RunReport.h"
#include "common/Trace.h"
#include "simpc/disk.h"
#include "unit/machine_fixture.h"

namespace {

namespace fs = std::filesystem;

// One row of the switch table: a command line and the three flags ParseRunSwitches is expected to
// set from it.
struct SwitchCase {
    const char* cmdLine;
    bool silent, restart, usage;
};

TEST(VeltSwitches, AreWordsOfTheirOwnWithCaseIgnored) {
    // Each row checks one rule: a switch counts only as a whole whitespace-separated word in any
    // case, /R counts only beside /S, and /?, --help and -h ask for usage while /Help does not.
    const SwitchCase cases[] = {
        {"", false, false, false},
        {"/S", true, false, false},
        {"/s /r", true, true, false},
        {"\t/R\n/S ", true, true, false},
        {"/R", false, false, false},          // a restart only beside /S
        {"/S/R", false, false, false},        // one word that is neither
        {"C:\\a/s\\b /x", false, false, false},  // inside a path
        {"/?", false, false, true},
        {"--help", false, false, true},
        {"-h", false, false, true},
        {"/Help", false, false, false},  // only the usual spellings
        {"/S /?", true, false, true},
        {"/V", false, false, false},
    };
    for (const SwitchCase& c : cases) {
        // Every case prints its command line on failure, so a failing row can be found among the
        // thirteen.
        const RunSwitches s = ParseRunSwitches(c.cmdLine);
        EXPECT_EQ(s.bSilent, c.silent) << c.cmdLine;
        EXPECT_EQ(s.bRestart, c.restart) << c.cmdLine;
        EXPECT_EQ(s.bUsage, c.usage) << c.cmdLine;
    }
}

// An unattended run answers OK to a box with only OK, No to any box with a No button, and Cancel
// to OK/Cancel; the second argument turns a Yes/No question into Yes.
TEST(VeltSwitches, AnUnattendedRunDeclinesEveryQuestionButARestartItWasAllowed) {
    EXPECT_EQ(nUnattendedAnswer(MB_OK), IDOK);
    EXPECT_EQ(nUnattendedAnswer(MB_OK | MB_ICONEXCLAMATION), IDOK);
    EXPECT_EQ(nUnattendedAnswer(MB_YESNO), IDNO);
    EXPECT_EQ(nUnattendedAnswer(MB_YESNO | MB_TOPMOST), IDNO);
    EXPECT_EQ(nUnattendedAnswer(MB_YESNOCANCEL), IDNO);
    EXPECT_EQ(nUnattendedAnswer(MB_OKCANCEL), IDCANCEL);
    // Even MB_TOPMOST does not keep the allowed restart from being answered Yes.
    EXPECT_EQ(nUnattendedAnswer(MB_YESNO | MB_TOPMOST, true), IDYES);
}

TEST(VeltSwitches, UsageNamesTheSwitchesTheCodesAndTheLog) {
    // The log folder is passed in, so the usage text must name that folder with velt.log appended.
    const std::string usage = strUsage("C:\\Windows\\Logs\\velt\\").GetString();
    for (const char* part : {"/S", "/R", "/V", "/?", "3010", "1641", "1603", "1618", "-1",
                             "C:\\Windows\\Logs\\velt\\velt.log", "writes firmware"}) {
        // Each part is reported on its own, so one missing switch or code does not hide the
        // others.
        EXPECT_NE(usage.find(part), std::string::npos) << part;
    }
}

// A table of two controllers as the update run leaves it.
RunReport report(int32_t first, int32_t second) {
    // Both controllers are present and selected, so both count as worked on.
    RunReport r;
    r.bUpdated = true;
    r.updated.byDevCount = 2;
    const int32_t results[] = {first, second};
    for (int slot = 0; slot < 2; ++slot) {
        ControllerRecord& c = r.updated.m_DevInfo[slot];
        c.bPresent = 1;
        c.bSelected = 1;
        // The buses differ by three: slot 0 is on bus 5 and slot 1 on bus 8, which the summary
        // test prints as "05".
        c.byBus = static_cast<BYTE>(5 + 3 * slot);
        c.nResult = results[slot];
    }
    // The rescan is a copy of the update table, so each controller is found again at its place
    // with unchanged firmware unless a test edits the copy.
    r.rescanned = r.updated;
    return r;
}

struct ExitCase {
    const char* what;
    RunSwitches switches;
    RunReport report;
    int quit;
    int code;
};

// Applies a change to a copy and returns it, so a modified report fits inside one aggregate
// initializer; captureless lambdas convert to this function pointer.
RunReport with(RunReport r, void (*change)(RunReport&)) {
    change(r);
    return r;
}

// The codes are the Windows Installer ones: 3010 restart needed, 1641 restart started, 1603
// failure, 1618 another install running. An attended run keeps 0 for success even after writing.
TEST(VeltExitCode, FollowsTheWindowsInstallerConventionUnattendedAndKeepsTheOldCodesOtherwise) {
    const RunSwitches attended{};
    const RunSwitches silent{true, false, false};
    const RunSwitches restart{true, true, false};
    // Traced from the rows: silent report(3, 3) gives 3010, and with /R and a started restart
    // 1641; a failed controller gives 1603 even when the restart started. A quit value of -1 comes
    // back as -1 only when attended; silent, it becomes 1603.
    const ExitCase cases[] = {
        {"attended, both written", attended, report(3, 3), 0, 0},
        {"attended, nothing found", attended, RunReport{}, 0, 0},
        {"attended, a downgrade declined", attended, report(3, 0), 0, 0},
        {"attended, one failed", attended, report(3, 4), 0, 1603},
        {"attended, a stop", attended, with(RunReport{}, [](RunReport& r) { r.bStopped = true; }), 0, 1603},
        {"attended, the driver stop", attended, with(RunReport{}, [](RunReport& r) { r.bStopped = true; }), -1, -1},
        {"attended, the restart accepted", attended, with(report(3, 3), [](RunReport& r) { r.bRestartStarted = true; }),
         0, 0},
        {"silent, both written", silent, report(3, 3), 0, 3010},
        {"silent, nothing found", silent, RunReport{}, 0, 0},
        {"silent, a downgrade declined", silent, report(0, 0), 0, 0},
        {"silent, one failed", silent, report(3, 38), 0, 1603},
        {"silent, a stop", silent, with(RunReport{}, [](RunReport& r) { r.bStopped = true; }), 0, 1603},
        {"silent, the driver stop", silent, with(RunReport{}, [](RunReport& r) { r.bStopped = true; }), -1, 1603},
        {"silent, another copy", silent, with(RunReport{}, [](RunReport& r) { r.bAnotherCopy = true; }), 0, 1618},
        {"silent /R, restart started", restart, with(report(3, 3), [](RunReport& r) { r.bRestartStarted = true; }),
         0, 1641},
        {"silent /R, restart not started", restart, report(3, 3), 0, 3010},
        {"silent /R, one failed though restarted", restart,
         with(report(3, 4), [](RunReport& r) { r.bRestartStarted = true; }), 0, 1603},
    };
    // The case name is printed on failure, since several rows share the same switches.
    for (const ExitCase& c : cases) EXPECT_EQ(nExitCode(c.switches, c.report, c.quit), c.code) << c.what;
}

// One summary line per controller: its bus, chip, flash and its ID bytes, its firmware before and
// after as hex, and the outcome.
TEST(VeltRunReport, SumsUpEachControllerTheUpdateWorkedOn) {
    RunReport r = report(3, 0);
    ControllerRecord& first = r.updated.m_DevInfo[0];
    first.strChipName = "NRV7170";
    first.strChipRev = "A1";
    std::snprintf(first.szSpiName, sizeof first.szSpiName, "W25Q80");
    first.abSpiId[0] = 0xEF;
    first.abSpiId[1] = 0x40;
    first.abSpiId[2] = 0x14;
    first.abFwVer[0] = 0x0F;
    first.abFwVer[1] = 0x24;
    // Only the rescanned firmware changes, so "after" must come from the rescan table, not the
    // update table.
    r.rescanned.m_DevInfo[0].abFwVer[0] = 0x0F;
    r.rescanned.m_DevInfo[0].abFwVer[1] = 0x25;
    // The update left this controller on bus 8; at bus 9 the rescan has nothing at that place, so
    // "after" reads "not found again".
    r.rescanned.m_DevInfo[1].byBus = 9;  // not found again at its place
    const std::vector<CString> lines = SummaryLines(r);
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_STREQ(lines[0].GetString(),
                 "controller bus 05 dev 00 func 0: chip NRV7170 A1, flash W25Q80 (EF 40 14), firmware before "
                 "0F2400_0000_00, after 0F2500_0000_00, outcome: Update fw pass");
    EXPECT_NE(std::string(lines[1].GetString()).find("after not found again, outcome: not written: the running "
                                                    "firmware is newer and the downgrade was declined"),
              std::string::npos)
        << lines[1].GetString();
    // A report where nothing was updated yields no lines at all.
    EXPECT_TRUE(SummaryLines(RunReport{}).empty());
}

// ---- The log on the simulated PC ----

constexpr char kFolder[] = "C:\\Windows\\Logs\\velt\\";

// Each test boots a simulated PC and works on the real log code against its files.
class VeltLog : public MachineTest {
protected:
    VeltLog() : MachineTest("velt") {}
    // Ends any log a failed assertion left open before the simulated machine is torn down.
    void TearDown() override {
        run_log::bEnd();
        MachineTest::TearDown();
    }
    std::string text(const std::string& name) {
        // The last link is not followed, so a link named like a log reads as "(none)", not as its
        // target's text.
        const auto host = simpc::host_path(std::string(kFolder) + name, simpc::LastLink::itself);
        if (!host || !fs::is_regular_file(fs::symlink_status(*host))) return "(none)";
        std::ifstream in(*host, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }
    // One run: its log started, one line of its own and one trace line, then written.
    bool run(const std::string& name) {
        run_log::vStart();
        run_log::vLine("run %s", name.c_str());
        // The leading CRLF and the embedded newline test how trace text is tidied: the expected
        // log shows the CRLF dropped and the newline turned into a space.
        vTrace("\r\n%s:%d: a trace\nline", "CveltDlg::vUpdate", 7);
        // The run's result is bEnd's, false when the log could not be written.
        return run_log::bEnd();
    }
};

// Traces before vStart and after bEnd must not appear; the regex matches the whole file, so
// exactly these two lines may be there.
TEST_F(VeltLog, HoldsEachLineWithItsTimeAndTheTraceLinesWhileItIsOpen) {
    boot();
    EXPECT_STREQ(run_log::strFolder().GetString(), kFolder);
    vTrace("\r\n%s:%d: before the start", "CveltDlg::vUpdate", 6);
    ASSERT_TRUE(run("one"));
    vTrace("\r\n%s:%d: after the end", "CveltDlg::vUpdate", 8);
    const std::string log = text("velt.log");
    // Each line starts with a UTC time to the millisecond, marked by the trailing Z.
    const std::regex lines(
        "\\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d:\\d\\d\\.\\d{3}Z run one\r\n"
        "\\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d:\\d\\d\\.\\d{3}Z CveltDlg::vUpdate:7: a trace line\r\n");
    EXPECT_TRUE(std::regex_match(log, lines)) << log;
}

TEST_F(VeltLog, NamesTheButtonThatAnsweredOrSaysThatNoneDid) {
    boot();
    run_log::vStart();
    // A zero button ID stands for a box that could not be shown; the log says so and gives the
    // zero.
    run_log::vMessage("Reboot now?", IDNO);
    run_log::vMessage("FW not match!!", 0);
    ASSERT_TRUE(run_log::bEnd());
    const std::string log = text("velt.log");
    EXPECT_NE(log.find("Z message \"Reboot now?\" answered No\r\n"), std::string::npos) << log;
    EXPECT_NE(log.find("Z message \"FW not match!!\" not answered: the box could not be shown (0)\r\n"),
              std::string::npos)
        << log;
}

// Six runs with five files kept: the newest goes in velt.log, older ones in velt.1 to velt.4, and
// run 1 is dropped, so velt.5.log never exists.
TEST_F(VeltLog, KeepsTheLastFiveRuns) {
    boot();
    for (const char* name : {"1", "2", "3", "4", "5", "6"}) ASSERT_TRUE(run(name));
    const char* expected[][2] = {{"velt.log", "run 6"}, {"velt.1.log", "run 5"}, {"velt.2.log", "run 4"},
                                 {"velt.3.log", "run 3"}, {"velt.4.log", "run 2"}};
    for (const auto& [name, holds] : expected) EXPECT_NE(text(name).find(holds), std::string::npos) << name;
    EXPECT_EQ(text("velt.5.log"), "(none)");
}

// A link where the log goes, or as its folder, leads nothing to be written where it points.
TEST_F(VeltLog, WritesThroughNoLink) {
    // velt.log starts out as a link to another file, whose text must survive the run.
    boot(R"({"files": [{"path": "C:\\Tools\\theirs.txt", "text": "theirs"}],
             "links": [{"path": "C:\\Windows\\Logs\\velt\\velt.log", "target": "C:\\Tools\\theirs.txt"}]})");
    ASSERT_TRUE(run("one"));
    EXPECT_NE(text("velt.log").find("run one"), std::string::npos);
    std::ifstream theirs(*simpc::host_path("C:\\Tools\\theirs.txt"));
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(theirs), {}), "theirs");
    // The link itself was moved aside as velt.1.log, still a reparse point, and a new velt.log was
    // written.
    EXPECT_EQ(simpc::attributes(std::string(kFolder) + "velt.1.log") & FILE_ATTRIBUTE_REPARSE_POINT,
              static_cast<uint32_t>(FILE_ATTRIBUTE_REPARSE_POINT));
}

// With the log folder a link to C:\Data, the run fails and C:\Data must still hold only its own
// file.
TEST_F(VeltLog, IsNotStartedInAFolderThatIsALink) {
    boot(R"({"files": [{"path": "C:\\Data\\keep.txt", "text": "keep"}],
             "links": [{"path": "C:\\Windows\\Logs\\velt", "target": "C:\\Data"}]})");
    EXPECT_FALSE(run("one"));
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(*simpc::host_path("C:\\Data\\"))) {
        names.push_back(entry.path().filename().string());
    }
    EXPECT_EQ(names, std::vector<std::string>{"keep.txt"});
}

}  // namespace

// One copy at a time: counting the processes of this program's file name, finding the first and
// ending it, over the system's process list.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/veltDlg.h"
#include "update/FlashWriting.h"
#include "simpc/processes.h"
#include "simpc/transcript.h"
#include "unit/velt_fixture.h"

namespace {

using nlohmann::json;

json Process(uint32_t pid, const std::string& name, const json& extra = json::object()) {
    json p = {{"pid", pid}, {"name", name}};
    p.update(extra);
    return p;
}

struct ListCase {
    const char* name;
    json processes;
    unsigned count;
    uint32_t firstId;  // 0: none; kSelf: the running program
};

constexpr uint32_t kSelf = 1;

json ManyThenCopy(int before) {
    json list = json::array();
    for (int i = 0; i < before; ++i) list.push_back(Process(100 + 4 * i, "svchost.exe"));
    list.push_back(Process(100 + 4 * before, "velt.exe"));
    return list;
}

class ProcessList : public VeltMachineTest, public ::testing::WithParamInterface<ListCase> {};

TEST_P(ProcessList, CountsAndFindsByExactFileNameInListOrder) {
    const ListCase& c = GetParam();
    boot(json({{"processes", c.processes}}).dump());
    EXPECT_EQ(CveltDlg::DetectProcess("velt.exe"), c.count);
    EXPECT_EQ(CveltDlg::GetProcessID("velt.exe"), c.firstId == kSelf ? simpc::self_pid() : c.firstId);
    EXPECT_TRUE(test::debug_lines().empty());
}

INSTANTIATE_TEST_SUITE_P(
    Lists, ProcessList,
    ::testing::Values(
        ListCase{"OnlyThisCopy", json::array({Process(4, "System", {{"openable", false}}), Process(96, "explorer.exe")}),
                 1, kSelf},
        ListCase{"OtherCopyFirst", json::array({Process(812, "velt.exe")}), 2, 812},
        ListCase{"ThisCopyFirst", json::array({Process(8, "velt.exe", {{"self", true}}), Process(812, "velt.exe")}), 2,
                 8},
        ListCase{"OtherCaseNotCounted", json::array({Process(812, "VELT.EXE")}), 1, kSelf},
        ListCase{"OtherFileNameNotCounted", json::array({Process(812, "velt2.exe")}), 1, kSelf},
        ListCase{"NotOpenableNotCounted", json::array({Process(812, "velt.exe", {{"openable", false}})}), 1, kSelf},
        // Only the first 1024 ids are looked at; this copy comes after them too.
        ListCase{"BeyondTheFirst1024", ManyThenCopy(1030), 0, 0},
        ListCase{"WithinTheFirst1024", ManyThenCopy(1000), 2, 100 + 4 * 1000}),
    [](const auto& info) { return std::string(info.param.name); });

class ProcessDetect : public VeltMachineTest {};

// The trace line of the routine, without its place.
std::vector<std::string> Traces(const std::string& routine) {
    std::vector<std::string> traces;
    for (const std::string& line : test::debug_lines()) {
        if (line.rfind("\r\n" + routine + ":", 0) == 0) traces.push_back(line.substr(line.find(": ") + 2));
    }
    return traces;
}

TEST_F(ProcessDetect, EachFailureBeforeTheWalkFindsNothingAndIsTraced) {
    struct Case {
        const char* faults;
        std::string detect;  // the start of DetectProcess's trace
    };
    for (const Case& c : {Case{"LoadLibraryA#1", "DetectProcess: hPsApi = NULL , hPsApi : 0 , pName : velt.exe , dwErrorCode "},
                          Case{"GetProcAddress#2", "DetectProcess: Module = NULL , EnumProcessModules : "},
                          Case{"EnumProcesses#1", "DetectProcess: EnumProcesses = FAIL , processID : "}}) {
        SCOPED_TRACE(c.faults);
        boot(json({{"processes", json::array({Process(812, "velt.exe")})}}).dump(), {.faults = c.faults});
        EXPECT_EQ(CveltDlg::DetectProcess("velt.exe"), 0u);
        const std::vector<std::string> traces = Traces("CveltDlg::DetectProcess");
        ASSERT_EQ(traces.size(), 1u);
        EXPECT_EQ(traces[0].rfind(c.detect, 0), 0u) << traces[0];
        EXPECT_NE(traces[0].find("pName : velt.exe , dwErrorCode"), std::string::npos) << traces[0];
        EXPECT_EQ(CveltDlg::GetProcessID("velt.exe"), 812u);  // the fault was a single call's
        simpc::shutdown(0);
    }
}

TEST_F(ProcessDetect, AGetModuleBaseNameFailureSkipsThatProcessOnly) {
    boot(json({{"processes", json::array({Process(812, "velt.exe"), Process(816, "velt.exe")})}}).dump(),
         {.faults = "GetModuleBaseNameA#1"});
    EXPECT_EQ(CveltDlg::DetectProcess("velt.exe"), 2u);
    EXPECT_EQ(CveltDlg::GetProcessID("velt.exe"), 812u);
}

TEST_F(ProcessDetect, KillEndsTheProcessWithCodeZeroOrTracesWhyNot) {
    boot(json({{"processes", json::array({Process(812, "velt.exe"), Process(4, "System", {{"openable", false}})})}})
             .dump());
    EXPECT_TRUE(CveltDlg::KillProcess(812));
    const auto ended = simpc::events("process");
    ASSERT_EQ(ended.size(), 1u);
    EXPECT_EQ(ended[0]["op"], "terminate");
    EXPECT_EQ(ended[0]["pid"], 812);
    EXPECT_EQ(ended[0]["exitCode"], 0);
    EXPECT_EQ(CveltDlg::DetectProcess("velt.exe"), 1u);

    EXPECT_FALSE(CveltDlg::KillProcess(0));
    EXPECT_FALSE(CveltDlg::KillProcess(4));
    EXPECT_EQ(Traces("CveltDlg::KillProcess"),
              (std::vector<std::string>{"KillProcess: hProcess = NULL , pId:0 , exitCode:0 , dwErrorCode:0",
                                        "KillProcess: hProcess = NULL , pId:4 , exitCode:0 , dwErrorCode:0"}));
}

// A writer that dies lets go of the mark as it ends: its flash is no longer written.
TEST_F(ProcessDetect, AWriterThatDiesHoldsUpNoNewCopy) {
    const json holds = {{"name", flash_writing::kMarkName}, {"releaseAtMs", 3000}, {"crashes", true}};
    boot(json({{"processes", json::array({Process(812, "velt.exe", {{"holds", holds}})})}}).dump());
    flash_writing::Mark mark("test", "test");
    EXPECT_TRUE(mark.bHold());
    EXPECT_TRUE(mark.bWaited());
    EXPECT_EQ(simpc::events("object").back()["result"], "abandoned");
    EXPECT_EQ(CveltDlg::DetectProcess("velt.exe"), 1u);
}

}  // namespace

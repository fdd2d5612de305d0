// The controller's functions around the IO driver load: removal of the USB4 side, disabling,
// enabling and re-enumerating the PCI functions, and the whole tree at the end.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "access/Utility.h"
#include "simpc/transcript.h"
#include "unit/velt_fixture.h"

namespace {

using nlohmann::json;

// Builds one device entry for the simulated machine: a PCI instance id made of the vendor, the
// device, a fixed subsystem and revision, and the instance tail. Keys in `extra` are merged in and
// replace any key of the same name. For example, Function("8086", "6D41", "X") gives
// "PCI\\VEN_8086&DEV_6D41&SUBSYS_00011E7C&REV_01\\X".
json Function(const std::string& vendor, const std::string& device, const std::string& tail,
              const json& extra = json::object()) {
    json f = {{"instanceId", "PCI\\VEN_" + vendor + "&DEV_" + device + "&SUBSYS_00011E7C&REV_01\\" + tail}};
    f.update(extra);
    return f;
}

// A function of vendor 1E7C, the vendor whose functions the cases expect to be acted on. Entries
// built with 8086 produce no device operations in any case.
json Norvane(const std::string& device, const std::string& tail, const json& extra = json::object()) {
    return Function("1E7C", device, tail, extra);
}

// A function marked this way is taken away by the removal script: a "remove" operation appears for
// it, and later lookups no longer find it.
const json kRemovable = {{"removedByScript", true}};

// What the operations did from event `from` on, in order: device operations, stream lines,
// registry writes, the shell, waits and the device-control trace lines (without place).
std::vector<std::string> Seen(size_t from = 0) {
    std::vector<std::string> seen;
    const auto& transcript = simpc::transcript();
    for (size_t i = from; i < transcript.size(); ++i) {
        const json& e = transcript[i];
        const std::string ev = e["ev"];
        if (ev == "device") {
            // The result is dumped as JSON, so a numeric result appears bare, as in "disable <id>
            // 0".
            seen.push_back(std::string(e["op"]) + " " + std::string(e["instanceId"]) + " " + e["result"].dump());
        } else if (ev == "stdout" || ev == "stderr") {
            seen.push_back(ev + ": " + std::string(e["text"]));
        } else if (ev == "registry" && std::string(e["key"]).rfind(kChangeRecordKey, 0) != 0) {
            seen.push_back("set " + std::string(e["key"]) + " " + std::string(e["name"]) + "=" + e["data"].dump());
        } else if (ev == "shell") {
            seen.push_back("shell " + std::string(e["file"]));
        } else if (ev == "sleep") {
            seen.push_back("sleep " + e["ms"].dump());
        } else if (ev == "debug" && std::string(e["text"]).find("Utility::") != std::string::npos) {
            const std::string text = e["text"];
            seen.push_back("trace" + text.substr(text.find(": ")));
        }
    }
    return seen;
}

// Concatenates `lines` `times` times; a zero or negative count gives an empty list. It builds the
// repeated wait rounds below.
std::vector<std::string> Repeated(const std::vector<std::string>& lines, int times) {
    std::vector<std::string> all;
    for (int i = 0; i < times; ++i) all.insert(all.end(), lines.begin(), lines.end());
    return all;
}

// Flattens the given lists, in order, into one expected sequence.
std::vector<std::string> Joined(std::initializer_list<std::vector<std::string>> parts) {
    std::vector<std::string> all;
    for (const auto& part : parts) all.insert(all.end(), part.begin(), part.end());
    return all;
}

// These match what Norvane builds: 6D41 with tail A, 6D43 with tail C and 6D46 with tail B.
const std::string k6D41 = "PCI\\VEN_1E7C&DEV_6D41&SUBSYS_00011E7C&REV_01\\A";
const std::string k6D43 = "PCI\\VEN_1E7C&DEV_6D43&SUBSYS_00011E7C&REV_01\\C";
const std::string k6D46 = "PCI\\VEN_1E7C&DEV_6D46&SUBSYS_00011E7C&REV_01\\B";
// Every case that gets a device list starts by launching PowerShell from the system folder. This
// happens even when no 1E7C function exists.
const std::vector<std::string> kShell = {"shell C:\\Windows\\System32\\WindowsPowerShell\\v1.0\\powershell.exe"};
// Ends the removal step. It appears in each case whose device list could be opened, before any
// disable.
const std::vector<std::string> kFinish = {"trace: nRemoveUSB4 finish."};
// Disabling 6D41 with success shows, in order: its hardware id, the disable with result 0,
// ConfigFlags set to 1 under its Enum key, then the message.
const std::vector<std::string> kDisable6D41 = {
    "stdout: Hardware ID: " + k6D41, "disable " + k6D41 + " 0",
    "set SYSTEM\\CurrentControlSet\\Enum\\" + k6D41 + "\\ ConfigFlags=1", "stdout: Device Disable."};

// One machine for nDisablePCIBridge: the test name, the booted machine, the expected return value
// and the expected Seen lines after the script is extracted.
struct DisableCase {
    const char* name;
    json machine;
    int result;
    std::vector<std::string> seen;
};

using UtilityTest = VeltDialogTest;

class DisablePCIBridge : public UtilityTest, public ::testing::WithParamInterface<DisableCase> {};

TEST_P(DisablePCIBridge, RemovesTheUsb4SideThenDisablesTheListedFunctionsOfTheEarlierList) {
    const DisableCase& c = GetParam();
    Boot(c.machine.dump());
    ASSERT_TRUE(Dlg().vExtractResourceFilesDLL());  // the removal script
    // The transcript size is taken after extraction, so Seen leaves out the extraction's own
    // events.
    const size_t before = simpc::transcript().size();
    EXPECT_EQ(g_Utility.nDisablePCIBridge(Dlg().m_strWorkDir), c.result);
    EXPECT_EQ(Seen(before), c.seen);
}

// In Usb4FunctionStays, 6D43 is not removable and so never goes away. The wait finds it and then
// sleeps, ten times over. An eleventh find ends the wait without a sleep. The removal still
// finishes, 6D41 is disabled, and the result is 0.
const std::vector<std::string> kFind6D43 = {"trace: Find device....[1E7C][6D43][" + k6D43 + "]"};
// Each wait round traces, then sleeps 1000 ms.
const std::vector<std::string> kWaitRound = {"trace: Wait for nRemoveUSB4....", "sleep 1000"};

// Without 1E7C functions, only the shell and the finish line appear. A disable that answers 23
// writes no ConfigFlags, reports the code on stderr, and still returns 0. Removed functions go in
// script order, 6D43 then 6D46, so no wait round follows. 6D46 is still disabled afterwards and
// answers 13, while 6D43 is not tried. When the device set cannot be opened, the result is 1 and
// only the stderr line appears, with no shell.
INSTANTIATE_TEST_SUITE_P(
    Machines, DisablePCIBridge,
    ::testing::Values(
        DisableCase{"NoControllerFunction",
                    {{"devices", json::array({Function("8086", "6D41", "X"), Function("8086", "6D43", "Y")})}},
                    0,
                    Joined({kShell, kFinish})},
        DisableCase{"Usb4FunctionStays",
                    {{"devices", json::array({Norvane("6D41", "A"), Norvane("6D43", "C")})}},
                    0,
                    Joined({kShell, Repeated(Joined({kFind6D43, kWaitRound}), 10), kFind6D43, kFinish, kDisable6D41})},
        DisableCase{"DisableFails",
                    {{"devices", json::array({Norvane("6D41", "A", {{"disableResult", 23}})})}},
                    0,
                    Joined({kShell, kFinish,
                            {"stdout: Hardware ID: " + k6D41, "disable " + k6D41 + " 23",
                             "stderr: CM_Disable_DevNode failed with error code 23"}})},
        DisableCase{"RemovedFunctionAnswersAsGone",
                    {{"devices", json::array({Norvane("6D41", "A"), Norvane("6D46", "B", kRemovable),
                                              Norvane("6D43", "C", kRemovable)})}},
                    0,
                    Joined({kShell, {"remove " + k6D43 + " 0", "remove " + k6D46 + " 0"}, kFinish, kDisable6D41,
                            {"stdout: Hardware ID: " + k6D46, "disable " + k6D46 + " 13",
                             "stderr: CM_Disable_DevNode failed with error code 13"}})},
        DisableCase{"DeviceListUnavailable",
                    {{"deviceSetFails", true}, {"devices", json::array({Norvane("6D41", "A")})}},
                    1,
                    {"stderr: SetupDiGetClassDevs failed."}}),
    [](const auto& info) { return std::string(info.param.name); });

// The disabled flag is the only bit of ConfigFlags that velt writes: the others stay as Windows
// keeps them, through the disable and the enable; a value of another type counts as no flags.
TEST_F(UtilityTest, ConfigFlagsKeepTheirOtherBits) {
    // Each case gives the starting ConfigFlags value and the two values written: first by the
    // disable, then by the enable. 0x20 becomes 0x21, then 0x20 again. 0x21 is written as 0x21,
    // then cleared to 0x20. A REG_SZ value or no value counts as 0, giving 1, then 0.
    const struct {
        json value;  // the ConfigFlags value in the function's key at start
        std::vector<int> written;
    } cases[] = {
        {{{"type", "REG_DWORD"}, {"data", 0x20}}, {0x21, 0x20}},
        {{{"type", "REG_DWORD"}, {"data", 0x21}}, {0x21, 0x20}},
        {{{"type", "REG_SZ"}, {"data", "32"}}, {1, 0}},
        {nullptr, {1, 0}},
    };
    for (const auto& c : cases) {
        json machine = {{"devices", json::array({Norvane("6D41", "A")})}};
        // The null case adds no registry entry, so the function's key starts without ConfigFlags.
        if (!c.value.is_null()) {
            json value = c.value;
            value.update({{"key", "SYSTEM\\CurrentControlSet\\Enum\\" + k6D41}, {"name", "ConfigFlags"}});
            machine["registry"] = json::array({value});
        }
        Boot(machine.dump());
        ASSERT_TRUE(Dlg().vExtractResourceFilesDLL());
        ASSERT_EQ(g_Utility.nDisablePCIBridge(Dlg().m_strWorkDir), 0);
        ASSERT_EQ(g_Utility.nEnablePCIBridge(), 0);
        std::vector<int> written;
        for (const json& e : simpc::events("registry")) {
            // Filtering by name leaves out the change-record writes that also go to the registry.
            if (e["name"] == "ConfigFlags") written.push_back(e["data"]);
        }
        EXPECT_EQ(written, c.written) << c.value.dump();
        // TearDown is called by hand so the next case boots a fresh machine.
        TearDown();
    }
}

// Used by the tests that call g_Utility straight after `boot`, without extracting the removal
// script.
class DeviceNodes : public VeltMachineTest {};

// Only a function this program disabled is enabled by the repair, once, and loses the flag
// written for it; the start-up's own enable does the same for what the repair did not reach.
TEST_F(UtilityTest, EnablesAgainOnlyWhatItDisabledAndClearsItsFlag) {
    // 6D4A's disable answers 23, so no flag is written for it.
    const std::string k6D4A = "PCI\\VEN_1E7C&DEV_6D4A&SUBSYS_00011E7C&REV_01\\E";
    Boot(json({{"devices", json::array({Norvane("6D41", "A"), Norvane("6D4A", "E", {{"disableResult", 23}})})}})
             .dump());
    ASSERT_TRUE(Dlg().vExtractResourceFilesDLL());
    ASSERT_EQ(g_Utility.nDisablePCIBridge(Dlg().m_strWorkDir), 0);
    size_t from = simpc::transcript().size();
    // The first repair enables 6D41 and writes its ConfigFlags back to 0. The second repair below
    // finds nothing left and shows no events.
    EXPECT_EQ(g_Utility.nEnableDisabledPCIBridge(), 0);
    const std::vector<std::string> kEnable6D41 = {
        "stdout: Hardware ID: " + k6D41, "enable " + k6D41 + " 0",
        "set SYSTEM\\CurrentControlSet\\Enum\\" + k6D41 + "\\ ConfigFlags=0", "stdout: Enable Disable."};
    EXPECT_EQ(Seen(from), kEnable6D41);
    from = simpc::transcript().size();
    EXPECT_EQ(g_Utility.nEnableDisabledPCIBridge(), 0);
    EXPECT_EQ(Seen(from), std::vector<std::string>{});

    // The disable runs again so that 6D41 is flagged once more. nEnablePCIBridge then enables both
    // functions but writes ConfigFlags only for 6D41; 6D4A gets no set line.
    ASSERT_EQ(g_Utility.nDisablePCIBridge(Dlg().m_strWorkDir), 0);
    from = simpc::transcript().size();
    EXPECT_EQ(g_Utility.nEnablePCIBridge(), 0);
    EXPECT_EQ(Seen(from), Joined({kEnable6D41, {"stdout: Hardware ID: " + k6D4A, "enable " + k6D4A + " 0",
                                                "stdout: Enable Disable."}}));
}

// A work folder that cannot be put into the command runs nothing; the wait is not needed then.
TEST_F(VeltDialogTest, RemovalThatCannotBeBuiltRunsNothing) {
    Boot(json({{"devices", json::array({Norvane("6D43", "C", kRemovable)})}}).dump());
    // The machine is booted again with the first MultiByteToWideChar call failing, so the work
    // folder cannot be converted into the command. nRemoveUSB4 returns 1 with only the trace line:
    // no shell and no sleep.
    simpc::shutdown(0);
    boot(json({{"devices", json::array({Norvane("6D43", "C", kRemovable)})}}).dump(),
         {.faults = "MultiByteToWideChar#1"});
    EXPECT_EQ(g_Utility.nRemoveUSB4(Dlg().m_strWorkDir), 1);
    EXPECT_EQ(Seen(), (std::vector<std::string>{"trace: dwErrorCode 1113 "}));
}

TEST_F(DeviceNodes, EnableAndRestartReportEachListedFunction) {
    // Enabling 6D4C answers 23 and is reported on stderr, and the 8086 function is never touched.
    // Both calls still return 0, and the restart re-enumerates each 1E7C function, including the
    // one whose enable failed.
    boot(json({{"devices", json::array({Norvane("6D41", "A"), Norvane("6D4C", "D", {{"enableResult", 23}}),
                                        Function("8086", "6D4A", "X")})}})
             .dump());
    const std::string k6D4C = "PCI\\VEN_1E7C&DEV_6D4C&SUBSYS_00011E7C&REV_01\\D";
    EXPECT_EQ(g_Utility.nEnablePCIBridge(), 0);
    EXPECT_EQ(g_Utility.nRestartPCIBridge(), 0);
    EXPECT_EQ(Seen(), (std::vector<std::string>{
                          "stdout: Hardware ID: " + k6D41, "enable " + k6D41 + " 0", "stdout: Enable Disable.",
                          "stdout: Hardware ID: " + k6D4C, "enable " + k6D4C + " 23",
                          "stderr: CM_Enable_DevNode failed with error code 23",
                          "stdout: Hardware ID: " + k6D41, "reenumerate " + k6D41 + " 0", "stdout: Device restarted.",
                          "stdout: Hardware ID: " + k6D4C, "reenumerate " + k6D4C + " 0", "stdout: Device restarted."}));
}

TEST_F(DeviceNodes, CountsTheUsb4SideOrOneWithoutAList) {
    boot(json({{"devices", json::array({Norvane("6D43", "C"), Norvane("6D46", "B"), Function("8086", "6D45", "X")})}})
             .dump());
    // The two 1E7C functions 6D43 and 6D46 are counted, and the 8086 function is not. With no
    // device set, the result is 1.
    EXPECT_EQ(g_Utility.nDisableU4(), 2);
    simpc::shutdown(0);
    boot(R"({"deviceSetFails": true})");
    EXPECT_EQ(g_Utility.nDisableU4(), 1);
}

// Failures injected at boot, the expected bReenumerateDevTree return value, and the expected Seen
// lines.
struct FaultCase {
    const char* faults;
    int result;
    std::vector<std::string> seen;
};

class ReenumerateDevTree : public VeltMachineTest, public ::testing::WithParamInterface<FaultCase> {};

TEST_P(ReenumerateDevTree, ReenumeratesFromTheRootOrSaysWhatFailed) {
    boot(json({{"devices", json::array({Norvane("6D43", "C", kRemovable)})}}).dump(), {.faults = GetParam().faults});
    EXPECT_EQ(g_Utility.bReenumerateDevTree(), GetParam().result);
    EXPECT_EQ(Seen(), GetParam().seen);
}

// On success, the root node HTREE\ROOT\0 is re-enumerated and the result is 1. A failed locate or
// re-enumerate returns 0 and prints the failure on stdout; after a failed locate, no reenumerate
// operation appears at all.
INSTANTIATE_TEST_SUITE_P(Faults, ReenumerateDevTree,
                         ::testing::Values(FaultCase{"", 1, {"reenumerate HTREE\\ROOT\\0 0"}},
                                           FaultCase{"CM_Locate_DevNodeA#1", 0, {"stdout: CM_Locate_DevNode failed: d"}},
                                           FaultCase{"CM_Reenumerate_DevNode#1", 0,
                                                     {"stdout: CM_Reenumerate_DevNode failed: 13"}}));

}  // namespace

// The root hubs' idle power saving: switched off at start for the hubs found on, remembered, and
// switched on again for exactly those at exit.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "access/Utility.h"
#include "simpc/transcript.h"
#include "unit/velt_fixture.h"

namespace {

using nlohmann::json;

constexpr char kHubInterface[] = "{F18A0E88-C30C-11D0-8815-00A0C906BED8}";

std::string HubKey(const std::string& tail) {
    return "SYSTEM\\CurrentControlSet\\Enum\\USB\\ROOT_HUB30\\" + tail + "\\Device Parameters\\WDF";
}

json Hub(const std::string& tail, const std::string& hardwareId = "USB\\ROOT_HUB30&VID1E7C&PID6D46&REV0001") {
    return {{"instanceId", "USB\\ROOT_HUB30\\" + tail},
            {"properties", {{"DeviceDesc", "USB Root Hub (USB 3.0)"}, {"HardwareID", json::array({hardwareId})}}},
            {"interfaces", json::array({kHubInterface})}};
}

json Idle(const std::string& tail, const std::string& type, const json& data) {
    return {{"key", HubKey(tail)}, {"name", "IdleInWorkingState"}, {"type", type}, {"data", data}};
}

json Machine(const json& hubs, const json& values) {
    return {{"devices", hubs}, {"registry", values}};
}

// "tail=data" for each value set, in order.
std::vector<std::string> Writes() {
    std::vector<std::string> writes;
    for (const json& e : MachineValuesSet()) {
        const std::string key = e["key"];
        const std::string tail =
            key.substr(key.find("ROOT_HUB30\\") + 11, key.find("\\Device") - key.find("ROOT_HUB30\\") - 11);
        writes.push_back(tail + "=" + e["data"].dump());
    }
    return writes;
}

struct PassCase {
    const char* name;
    json machine;
    int disableResult;
    std::vector<std::string> writesAtStart;
    std::vector<std::string> writesAtExit;  // after the start's
    int restoreResult;
};

class PowerSave : public VeltMachineTest, public ::testing::WithParamInterface<PassCase> {};

TEST_P(PowerSave, SwitchesOffAtStartAndRestoresExactlyWhatItChanged) {
    const PassCase& c = GetParam();
    boot(c.machine.dump());
    EXPECT_EQ(g_Utility.bDisablePM(0), c.disableResult);
    EXPECT_EQ(Writes(), c.writesAtStart);
    EXPECT_EQ(g_Utility.bDisablePM(1), c.restoreResult);
    std::vector<std::string> all = c.writesAtStart;
    all.insert(all.end(), c.writesAtExit.begin(), c.writesAtExit.end());
    EXPECT_EQ(Writes(), all);
}

INSTANTIATE_TEST_SUITE_P(
    Machines, PowerSave,
    ::testing::Values(
        PassCase{"NoHub", Machine(json::array(), json::array()), 1, {}, {}, 1},
        PassCase{"HubAtZero", Machine(json::array({Hub("A")}), json::array({Idle("A", "REG_DWORD", 0)})), 1, {}, {}, 1},
        PassCase{"HubAtOne",
                 Machine(json::array({Hub("A")}), json::array({Idle("A", "REG_DWORD", 1)})),
                 1,
                 {"A=0"},
                 {"A=1"},
                 1},
        PassCase{"OtherControllersHub",
                 Machine(json::array({Hub("A", "USB\\ROOT_HUB30&VID1E7C&PID6D4C")}),
                         json::array({Idle("A", "REG_DWORD", 1)})),
                 1,
                 {"A=0"},
                 {"A=1"},
                 1},
        // The id must stand past the start of the hardware id.
        PassCase{
            "IdAtPositionZero",
            Machine(json::array({Hub("A", "ROOT_HUB30&VID1E7C&PID6D46")}), json::array({Idle("A", "REG_DWORD", 1)})),
            1,
            {},
            {},
            1},
        // A hub whose value cannot be read fails the pass, first or last; the other is still switched.
        PassCase{"SecondReadFails",
                 Machine(json::array({Hub("A"), Hub("B")}), json::array({Idle("A", "REG_DWORD", 1)})),
                 0,
                 {"A=0"},
                 {"A=1"},
                 1},
        PassCase{"FirstReadFails",
                 Machine(json::array({Hub("A"), Hub("B")}), json::array({Idle("B", "REG_DWORD", 1)})),
                 0,
                 {"B=0"},
                 {"B=1"},
                 1},
        // Low bytes of the non-zero 16-bit units: "1" as text is 0x31, the binary 01 00 02 00 is 1.
        PassCase{"TextValue", Machine(json::array({Hub("A")}), json::array({Idle("A", "REG_SZ", "1")})), 1, {}, {}, 1},
        PassCase{"BinaryValue",
                 Machine(json::array({Hub("A")}), json::array({Idle("A", "REG_BINARY", "01 00 02 00")})),
                 1,
                 {"A=0"},
                 {"A=1"},
                 1}),
    [](const ::testing::TestParamInfo<PassCase>& info) { return std::string(info.param.name); });

TEST_F(VeltMachineTest, RemembersWhatItFoundAndTheByteRule) {
    boot(Machine(json::array({Hub("A"), Hub("B")}), json::array({Idle("A", "REG_SZ", "1"), Idle("B", "REG_DWORD", 1)}))
             .dump());
    Utility utility;
    EXPECT_EQ(utility.bDisablePM(0), 1);
    EXPECT_EQ(std::string(utility.m_aPowerSave[0].strHubInstance), "A");
    EXPECT_EQ(std::string(utility.m_aPowerSave[0].strOrgValue), "31");
    EXPECT_EQ(utility.m_aPowerSave[0].bRestore, 0);
    EXPECT_EQ(std::string(utility.m_aPowerSave[1].strHubInstance), "B");
    EXPECT_EQ(std::string(utility.m_aPowerSave[1].strOrgValue), "1");
    EXPECT_EQ(utility.m_aPowerSave[1].bRestore, 1);
}

// The table holds ten hubs: an eleventh is left on, since it could not be switched on again.
TEST_F(VeltMachineTest, EleventhHubIsLeftAsItIs) {
    json hubs = json::array();
    json values = json::array();
    std::vector<std::string> switchedOff;
    for (int i = 0; i < 11; ++i) {
        const std::string tail = "H" + std::to_string(i);
        hubs.push_back(Hub(tail));
        values.push_back(Idle(tail, "REG_DWORD", 1));
        if (i < 10) switchedOff.push_back(tail + "=0");
    }
    boot(Machine(hubs, values).dump());
    Utility utility;
    EXPECT_EQ(utility.bDisablePM(0), 1);
    EXPECT_EQ(Writes(), switchedOff);
    bool traced = false;
    for (const std::string& line : test::debug_lines()) {
        traced = traced || line.find("no free entry, left as it is: H10") != std::string::npos;
    }
    EXPECT_TRUE(traced);
}

// A failed write fails its pass wherever it falls, and the other hub is still written; a hub whose
// change cannot be recorded first is left on. The exit needs no device list: each hub goes back by
// its key. Sets 1 to 4 are the start's: each hub's record, then its value.
TEST_F(VeltMachineTest, AnyFailedWriteOrMissingListFailsThePass) {
    struct Case {
        const char* faults;
        std::vector<std::string> writes;
        int disableResult;
        int restoreResult;
    };
    const Case cases[] = {
        {"SetupDiGetClassDevsA#2", {"A=0", "B=0", "A=1", "B=1"}, 1, 1},
        {"RegSetValueExW#1", {"B=0", "B=1"}, 0, 1},
        {"RegSetValueExW#2", {"B=0", "A=1", "B=1"}, 0, 1},
        {"RegSetValueExW#5", {"A=0", "B=0", "B=1"}, 1, 0},
        {"RegSetValueExW#6", {"A=0", "B=0", "A=1"}, 1, 0},
    };
    for (const Case& c : cases) {
        boot(Machine(json::array({Hub("A"), Hub("B")}),
                     json::array({Idle("A", "REG_DWORD", 1), Idle("B", "REG_DWORD", 1)}))
                 .dump(),
             {.faults = c.faults});
        Utility utility;
        EXPECT_EQ(utility.bDisablePM(0), c.disableResult) << c.faults;
        EXPECT_EQ(utility.bDisablePM(1), c.restoreResult) << c.faults;
        EXPECT_EQ(Writes(), c.writes) << c.faults;
        simpc::shutdown(0);
        std::filesystem::remove_all(root_);  // the registry is kept on the root
    }
}

// What a run that died left on the record is put back by the next start, a hub that is not present
// now included (its value lives in the registry); an entry that cannot be put back stays for the
// start after.
TEST_F(VeltMachineTest, EarlierRunsHubsGoBackByTheirKeysPresentOrNot) {
    const auto recorded = [](const std::string& tail) {
        return json{{"key", kChangeRecordKey}, {"name", "Hub " + HubKey(tail) + "\\"}, {"type", "REG_DWORD"}, {"data", 1}};
    };
    for (const char* faults : {"", "RegSetValueExW#2"}) {
        boot(Machine(json::array({Hub("A")}), json::array({Idle("A", "REG_DWORD", 0), Idle("GONE", "REG_DWORD", 0),
                                                            recorded("A"), recorded("GONE")}))
                 .dump(),
             {.faults = faults});
        Utility utility;
        utility.vUndoEarlierRuns();
        const bool failing = *faults != '\0';
        const std::vector<std::string> expected =
            failing ? std::vector<std::string>{"A=1"} : std::vector<std::string>{"A=1", "GONE=1"};
        EXPECT_EQ(Writes(), expected) << faults;
        EXPECT_EQ(utility.Record().Hubs().size(), failing ? 1u : 0u) << faults;
        simpc::shutdown(0);
        std::filesystem::remove_all(root_);
    }
}

}  // namespace


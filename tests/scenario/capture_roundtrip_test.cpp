// velt-capture on described machines: its description, with what a capture cannot know taken from
// the original, replays velt exactly as the original does.
#include <gtest/gtest.h>

#include <fstream>
#include <ostream>
#include <string>
#include <vector>

#include "scenario/program_run.h"
#include "scenario/velt_checks.h"

namespace {

using nlohmann::json;
using scenario::ProgramRun;
using scenario::read_text;

// Fields of a description that no platform call of the machine answers (docs/capture.md).
constexpr const char* kUnknowableTop[] = {"program", "currentDir", "clock", "files", "links", "card", "pd",
                                          "hiddenResources"};
constexpr const char* kUnknowableDevice[] = {"removedByScript", "disableResult", "enableResult"};

json machine_file(const std::string& path) {
    return json::parse(read_text(path));
}

json capture_of(const json& machine) {
    const ProgramRun run(CAPTURE_EXE, machine, "", "-");
    EXPECT_EQ(run.exitCode, 0) << run.err();
    return json::parse(run.out());
}

// The capture, completed from the original with what it cannot know.
json replay_of(const json& original, json captured) {
    for (const char* field : kUnknowableTop) {
        if (original.contains(field)) captured[field] = original[field];
    }
    const json devices = original.contains("devices") ? original["devices"] : machine_file(DEFAULT_MACHINE_JSON)["devices"];
    for (json& device : captured["devices"]) {
        device.erase("removedByScript");
        for (const json& described : devices) {
            if (described["instanceId"] != device["instanceId"]) continue;
            for (const char* field : kUnknowableDevice) {
                if (described.contains(field)) device[field] = described[field];
            }
        }
    }
    return captured;
}

struct RoundTrip {
    const char* name;
    json machine;
    const char* script;
    const char* arguments;
};

json hub_value(const char* hub, unsigned value) {
    return {{"key", std::string("SYSTEM\\CurrentControlSet\\Enum\\USB\\ROOT_HUB30\\") + hub + "\\Device Parameters\\WDF"},
            {"name", "IdleInWorkingState"},
            {"type", "REG_DWORD"},
            {"data", value}};
}

std::vector<RoundTrip> round_trips() {
    const json defaults = machine_file(DEFAULT_MACHINE_JSON);
    json disabled = defaults["devices"];
    for (json& device : disabled) {
        // The first controller's upstream port starts disabled, and pnputil cannot remove its
        // xHCI function.
        if (device["instanceId"] == "PCI\\VEN_1E7C&DEV_6D41&SUBSYS_00011E7C&REV_01\\4&2B5C0F3&0&0008") {
            device["properties"]["ConfigFlags"] = 1;
        }
        if (device["instanceId"] == "PCI\\VEN_1E7C&DEV_6D46&SUBSYS_00011E7C&REV_01\\4&2B5C0F3&0&0208") {
            device["removedByScript"] = false;
        }
    }
    // The second xHCI function stays in place and cannot be enabled again: its root hub is gone
    // when velt switches the hubs' power saving back on, on the replay only if the capture kept
    // the hub's parent.
    json xhciDown = defaults["devices"];
    for (json& device : xhciDown) {
        if (device["instanceId"] == "PCI\\VEN_1E7C&DEV_6D46&SUBSYS_00011E7C&REV_01\\4&16E4A92&0&0210") {
            device["removedByScript"] = false;
            device["enableResult"] = 0x13;
        }
    }
    json absent = defaults["devices"];
    absent[0]["present"] = false;
    const std::string wine = MACHINES_DIR;
    return {
        {"default", json::object(), "no,close", ""},
        {"default_listing", json::object(), "ok", "/V"},
        {"wine_update", machine_file(wine + "/update.json"), "no,close", ""},
        {"wine_revision", machine_file(wine + "/revision.json"), "ok,no,close", ""},
        {"wine_listing", machine_file(wine + "/listing.json"), "ok", "/V"},
        {"wine_reads_fail", machine_file(wine + "/reads_fail.json"), "ok,close", ""},
        {"no_controller", scenario::velt::card(json::array()), "close", ""},
        {"no_device_list", {{"deviceSetFails", true}}, "close", ""},
        {"no_mcfg_hub_off",
         {{"mcfg", nullptr}, {"registry", {hub_value("5&2A9F6C1&0&0", 0), hub_value("5&1C07D3E&0&0", 1)}}},
         "no,close", ""},
        {"disabled_and_kept", {{"devices", disabled}}, "no,close", ""},
        {"device_not_present", {{"devices", absent}}, "no,close", ""},
        {"xhci_not_enabled_again", {{"devices", xhciDown}}, "no,close", ""},
        {"earlier_copy_running",
         {{"processes", {{{"pid", 4}, {"name", "System"}, {"openable", false}}, {{"pid", 900}, {"name", "velt.exe"}}}}},
         "no,close", ""},
    };
}

void PrintTo(const RoundTrip& trip, std::ostream* os) {
    *os << trip.name;
}

class CaptureRoundTrip : public testing::TestWithParam<RoundTrip> {};

TEST_P(CaptureRoundTrip, ReplaysVeltAsTheDescribedMachine) {
    const RoundTrip& trip = GetParam();
    const json replay = replay_of(trip.machine, capture_of(trip.machine));
    const ProgramRun original(VELT_EXE, trip.machine, trip.script, trip.arguments);
    const ProgramRun replayed(VELT_EXE, replay, trip.script, trip.arguments);
    ASSERT_EQ(replayed.err().find("SIMPC_MACHINE"), std::string::npos) << replayed.err();
    const std::vector<json> expected = original.events;
    const std::vector<json> got = replayed.events;
    ASSERT_GT(expected.size(), 2u);
    for (size_t i = 0; i < std::max(expected.size(), got.size()); ++i) {
        ASSERT_LT(i, got.size()) << "replay ends early; next expected: " << expected[i].dump();
        ASSERT_LT(i, expected.size()) << "replay goes on: " << got[i].dump();
        ASSERT_EQ(got[i], expected[i]) << "event " << i;
    }
}

INSTANTIATE_TEST_SUITE_P(Machines, CaptureRoundTrip, testing::ValuesIn(round_trips()),
                         [](const testing::TestParamInfo<RoundTrip>& info) { return std::string(info.param.name); });

}  // namespace

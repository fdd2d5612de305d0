// Power cuts (SIMPC_CUT) and the boot that follows on the same root: what a PC keeps and what it
// starts afresh.
#include <signal.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "simpc/devices.h"
#include "simpc/machine.h"
#include "simpc/processes.h"
#include "simpc/registry.h"
#include "unit/standin_card.h"

namespace {

namespace fs = std::filesystem;
using nlohmann::json;

std::string read_all(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

std::vector<json> transcript_lines(const fs::path& file) {
    std::vector<json> events;
    std::istringstream lines(read_all(file));
    for (std::string line; std::getline(lines, line);) events.push_back(json::parse(line));
    return events;
}

class PowerCut : public StandinCard {
protected:
    fs::path transcript_ = root_.string() + "-transcript.jsonl";
    void TearDown() override {
        StandinCard::TearDown();
        fs::remove(transcript_);
    }
    // A run with this cut, in a child process that the cut ends as a power cut ends a PC's run.
    template <typename Run>
    void run_until_cut(const std::string& cut, Run run, const std::string& faults = "") {
        EXPECT_EXIT(
            {
                boot(R"({"card": {"loadDriverResults": [2]}})",
                     {.transcriptPath = transcript_.string(), .faults = faults, .cut = cut, .traceCalls = true});
                run();
                std::exit(0);
            },
            testing::KilledBySignal(SIGKILL), "")
            << cut;
    }
    fs::path flash_of_bus_5() const { return root_ / "card" / "flash-05-00-0.rom"; }
};

// A value that cannot be used ends the program before it starts, with one line (exit 2 at the
// program's entry, as every refusal of the simulated PC).
TEST_F(PowerCut, ValueThatCannotBeUsedIsRefused) {
    const struct {
        std::string value;
        std::string why;
    } cases[] = {
        {"ReadChipVersion", "expected Name#N, or fwUpdate#N@K"},
        {"ReadChipVersion#0", "expected a call number from 1"},
        {"ReadChipVersion#*", "expected a call number from 1"},
        {"ReadChipVersion#1,fwUpdate#1", "expected a call number from 1"},
        {"NoSuchCall#1", "unknown call NoSuchCall"},
        {"ReadChipVersion#1@0", "only fwUpdate is cut part-way (@K)"},
        {"fwUpdate#1@", "expected a byte count from 0 after @"},
        {"fwUpdate#1@-5", "expected a byte count from 0 after @"},
        {"fwUpdate#1@4294967296", "expected a byte count from 0 after @"},
    };
    for (const auto& c : cases) {
        try {
            boot("{}", {.cut = c.value});
            ADD_FAILURE() << c.value << " accepted";
        } catch (const simpc::DescriptionError& e) {
            EXPECT_EQ(std::string(e.what()), "SIMPC_CUT: \"" + c.value + "\": " + c.why);
        }
        EXPECT_FALSE(simpc::booted());
    }
}

// The named call never takes effect and nothing comes after it: no exit, no count of the calls.
// The fault plan acts on the calls before it.
TEST_F(PowerCut, EndsTheRunAsTheNamedCallBegins) {
    run_until_cut(
        "ReadChipVersion#3",
        [this] {
            load();
            link(5);
            for (int i = 0; i < 4; ++i) chip();
        },
        "ReadChipVersion#1");
    const std::vector<json> events = transcript_lines(transcript_);
    std::vector<std::string> seen;
    for (const json& e : events) {
        if (e["ev"] == "call") seen.push_back(e["call"].get<std::string>() + "#" + std::to_string(e["nth"].get<int>()));
        if (e["ev"] == "io" || e["ev"] == "fault") seen.push_back(e["ev"].get<std::string>() + ":" + e.value("call", ""));
    }
    EXPECT_EQ(seen, (std::vector<std::string>{"LoadNrvIODriver#1", "io:LoadNrvIODriver", "LinkNrvIODriver#1",
                                              "io:LinkNrvIODriver", "ReadChipVersion#1", "fault:ReadChipVersion",
                                              "ReadChipVersion#2", "io:ReadChipVersion", "ReadChipVersion#3"}));
    EXPECT_EQ(events.back(), (json{{"ev", "cut"}, {"point", "ReadChipVersion#3"}, {"ms", 0}}));
}

// Inside a flash write the part is erased first and its pages follow in order: a cut leaves the
// image's first K bytes and the rest erased, and the next boot reads the version as it stands.
TEST_F(PowerCut, InsideAFlashWriteLeavesThePartWrittenUpToTheCut) {
    std::string image(100000, '\x5A');
    image.replace(7, 6, "\x0F\x25\x07\x08\x20\x00", 6);
    const struct {
        uint32_t bytes;
        std::vector<uint8_t> version;  // as the next boot reads it
    } cases[] = {
        {0, {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0, 0, 0, 0}},
        {10, {0x0F, 0x25, 0x07, 0xFF, 0xFF, 0xFF, 0, 0, 0, 0}},
        {50000, {0x0F, 0x25, 0x07, 0x08, 0x20, 0x00, 0, 0, 0, 0}},
        {100000, {0x0F, 0x25, 0x07, 0x08, 0x20, 0x00, 0, 0, 0, 0}},  // whole, before fwUpdate returns
    };
    for (const auto& c : cases) {
        const std::string cut = "fwUpdate#1@" + std::to_string(c.bytes);
        run_until_cut(cut, [&] {
            load();
            link(5);
            update(std::vector<uint8_t>(image.begin(), image.end()));
        });
        EXPECT_EQ(read_all(flash_of_bus_5()), image.substr(0, c.bytes)) << cut;
        const std::vector<json> events = transcript_lines(transcript_);
        EXPECT_EQ(events.back()["point"], cut);
        EXPECT_TRUE(std::none_of(events.begin(), events.end(), [](const json& e) { return e["ev"] == "io" && e["call"] == "fwUpdate"; }))
            << "fwUpdate never returned";

        boot(R"({"card": {"loadDriverResults": [2]}})");
        EXPECT_EQ(start(), 0) << "the driver loaded before the cut is gone";
        EXPECT_EQ(chip(), 0) << "so is the link";
        load();
        link(5);
        EXPECT_EQ(firmware(), c.version) << cut;
        simpc::shutdown(0);
    }
}

// A cut planned past the end of the write never comes; the write ends as usual.
TEST_F(PowerCut, PastTheEndOfTheWriteNothingIsCut) {
    const std::vector<uint8_t> image(1000, 0x5A);
    boot(R"({"card": {"loadDriverResults": [2]}})", {.cut = "fwUpdate#1@1001"});
    load();
    link(5);
    EXPECT_EQ(update(image), 1);
    EXPECT_EQ(fs::file_size(flash_of_bus_5()), image.size());
}

// A cut on a machine whose root is its own leaves no folder behind: nobody can boot it again.
TEST_F(PowerCut, TemporaryRootGoes) {
    const fs::path named = root_.string() + "-root-name";
    EXPECT_EXIT(
        {
            simpc::boot_with("{}", {.cut = "LoadNrvIODriver#1", .programName = "tool"});
            std::ofstream(named) << simpc::root().string();
            load();
            std::exit(0);
        },
        testing::KilledBySignal(SIGKILL), "");
    const std::string temporary = read_all(named);
    fs::remove(named);
    ASSERT_FALSE(temporary.empty());
    EXPECT_FALSE(fs::exists(temporary)) << temporary;
}

class NextBoot : public MachineTest {
protected:
    // Two PCI functions and the notifier, as a card's machine has them.
    static constexpr char kMachine[] = R"({
        "processes": [{"pid": 4, "name": "System", "openable": false}, {"pid": 900, "name": "Chimewell_v2.exe"}],
        "devices": [
            {"instanceId": "PCI\\VEN_1\\A", "properties": {"BusNumber": 5, "Address": 0}},
            {"instanceId": "PCI\\VEN_1\\B", "properties": {"BusNumber": 6, "Address": 0}, "removedByScript": true}
        ]})";
    static simpc::DeviceState state(const std::string& instanceId) {
        return simpc::device_state(*simpc::find_device(instanceId));
    }
    static simpc::RegistryValue dword(uint32_t value) { return simpc::registry_value("REG_DWORD", value); }
    static void set_flags(const std::string& instanceId, uint32_t value) {
        const std::string key = "SYSTEM\\CurrentControlSet\\Enum\\" + instanceId;
        simpc::registry().create_key(key);
        simpc::registry().set(key, "ConfigFlags", dword(value));
    }
    void reboot() {
        simpc::shutdown(0);
        boot(kMachine);
    }
};

// What a PC keeps: the registry values programs set, kept beside the drive and replaced whole;
// what it does not: processes, devices removed by a program, a disable that was not made
// persistent.
TEST_F(NextBoot, KeepsTheRegistryAndStartsProcessesAndDevicesAfresh) {
    boot(kMachine);
    simpc::registry().create_key("SOFTWARE\\Test");
    simpc::registry().set("SOFTWARE\\Test", "Kept", dword(7));
    ASSERT_TRUE(simpc::remove_device("PCI\\VEN_1\\B"));
    ASSERT_EQ(simpc::disable_device(*simpc::find_device("PCI\\VEN_1\\A"), 0), simpc::kCrSuccess);
    ASSERT_TRUE(simpc::terminate_process(900, 1));
    EXPECT_FALSE(fs::exists(root_ / "registry" / "hklm.json.new")) << "written beside, then in place";
    // What a cut in the middle of keeping the registry leaves beside it.
    std::ofstream(root_ / "registry" / "hklm.json.new") << "{\"keys\": [";

    reboot();
    const simpc::RegistryValue* kept = simpc::registry().find("SOFTWARE\\Test", "Kept");
    ASSERT_NE(kept, nullptr);
    EXPECT_EQ(simpc::registry_data(*kept), 7);
    EXPECT_EQ(state("PCI\\VEN_1\\A"), simpc::DeviceState::started);
    EXPECT_EQ(state("PCI\\VEN_1\\B"), simpc::DeviceState::started);
    const auto running = simpc::running_processes();
    EXPECT_TRUE(std::any_of(running.begin(), running.end(), [](const simpc::Process& p) { return p.pid == 900; }));
}

// The ConfigFlags value in a device's key decides at boot whether it starts disabled, whatever the
// description's property says; a value of another type is not the platform's.
TEST_F(NextBoot, ConfigFlagsInTheDeviceKeyDecidesTheStateAtBoot) {
    const struct {
        const char* property;  // the described ConfigFlags property, or nullptr
        const char* value;     // the kept value as the description's registry gives it, or nullptr
        simpc::DeviceState state;
    } cases[] = {
        {nullptr, R"("type": "REG_DWORD", "data": 1)", simpc::DeviceState::disabled},
        {nullptr, R"("type": "REG_DWORD", "data": 33)", simpc::DeviceState::disabled},
        {"1", R"("type": "REG_DWORD", "data": 32)", simpc::DeviceState::started},
        {"1", nullptr, simpc::DeviceState::disabled},
        {nullptr, R"("type": "REG_SZ", "data": "1")", simpc::DeviceState::started},
        {nullptr, R"("type": "REG_BINARY", "data": "01 00 00 00")", simpc::DeviceState::started},
    };
    for (const auto& c : cases) {
        std::string machine = R"({"devices": [{"instanceId": "PCI\\VEN_1\\A", "properties": {)";
        if (c.property) machine += std::string(R"("ConfigFlags": )") + c.property;
        machine += "}}]";
        if (c.value) {
            machine += std::string(R"(, "registry": [{"key": "SYSTEM\\CurrentControlSet\\Enum\\PCI\\VEN_1\\A", )") +
                       R"("name": "ConfigFlags", )" + c.value + "}]";
        }
        machine += "}";
        boot(machine);
        EXPECT_EQ(state("PCI\\VEN_1\\A"), c.state) << machine;
        simpc::shutdown(0);
        fs::remove_all(root_);
    }
}

// A disable made persistent in the device's key outlives a restart; enabling the node clears the
// flag there and the next boot starts it, its other bits kept.
TEST_F(NextBoot, PersistentDisableOutlivesARestartUntilTheNodeIsEnabled) {
    boot(kMachine);
    const simpc::DevNode a = *simpc::find_device("PCI\\VEN_1\\A");
    ASSERT_EQ(simpc::disable_device(a, 0), simpc::kCrSuccess);
    set_flags("PCI\\VEN_1\\A", 0x21);

    reboot();
    EXPECT_EQ(state("PCI\\VEN_1\\A"), simpc::DeviceState::disabled);
    EXPECT_EQ(state("PCI\\VEN_1\\B"), simpc::DeviceState::started);
    ASSERT_EQ(simpc::enable_device(*simpc::find_device("PCI\\VEN_1\\A"), 0), simpc::kCrSuccess);

    reboot();
    EXPECT_EQ(state("PCI\\VEN_1\\A"), simpc::DeviceState::started);
    const simpc::RegistryValue* flags =
        simpc::registry().find("SYSTEM\\CurrentControlSet\\Enum\\PCI\\VEN_1\\A", "ConfigFlags");
    ASSERT_NE(flags, nullptr);
    EXPECT_EQ(simpc::registry_data(*flags), 0x20);
}

}  // namespace

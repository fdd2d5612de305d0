// The controller scan over machines of 10 to 8,000 PCI functions: the default machine's functions
// (two controllers among them) and as many other functions as it takes. The machine is described and
// booted before the timing starts, so only the scan itself is measured.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>

#include <nlohmann/json.hpp>

#include "access/LoadDLL.h"
#include "common/PayloadFiles.h"
#include "discovery/DevScan.h"
#include "simpc/disk.h"
#include "simpc/simpc.h"

namespace {

using nlohmann::json;

constexpr char kWorkDir[] = "C:\\bench\\";

// An ordinary function of another vendor, unique by its device id and location.
json OtherFunction(int index) {
    char hardwareId[64];
    std::snprintf(hardwareId, sizeof(hardwareId), "PCI\\VEN_8086&DEV_%04X&SUBSYS_86941043&REV_10", index & 0xFFFF);
    const int bus = 16 + index / 256;
    const int dev = index / 8 % 32;
    const int func = index % 8;
    return {{"instanceId", std::string(hardwareId) + "\\3&11583659&0&" + std::to_string(index)},
            {"properties",
             {{"DeviceDesc", "PCI Express Root Port"},
              {"HardwareID", json::array({hardwareId, "PCI\\CC_0604"})},
              {"BusNumber", bus},
              {"Address", dev << 16 | func},
              {"LocationInformation", "PCI bus " + std::to_string(bus)},
              {"Driver", "{4d36e97d-e325-11ce-bfc1-08002be10318}\\0001"}}}};
}

bool IsPci(const json& device) {
    return device.at("instanceId").get<std::string>().starts_with("PCI\\");
}

bool OfTheCard(const json& device) {
    return device.at("instanceId").get<std::string>().starts_with("PCI\\VEN_1E7C&");
}

// The default machine with `count` PCI functions: its own other functions dropped or more added.
std::string Machine(size_t count) {
    std::ifstream in(DEFAULT_MACHINE_JSON);
    const json defaults = json::parse(in);
    json devices = json::array();
    size_t functions = 0;
    for (const json& device : defaults.at("devices")) functions += IsPci(device) ? 1 : 0;
    for (const json& device : defaults.at("devices")) {
        if (functions > count && IsPci(device) && !OfTheCard(device)) {
            --functions;
            continue;
        }
        devices.push_back(device);
    }
    if (functions > count) throw std::invalid_argument("fewer functions than the card has");
    for (int index = 0; functions < count; ++index, ++functions) devices.push_back(OtherFunction(index));
    return json{{"devices", devices}}.dump();
}

// The stand-in IO library bound from the machine's disk, its driver up, as velt's start-up leaves it.
void BindLibrary(CLoadDLL& io) {
    CreateDirectoryA(kWorkDir, nullptr);
    const auto target = simpc::host_path(payload::strPath(kWorkDir, payload::kIoLibrary).GetString());
    if (!target) throw std::runtime_error("no host path for the IO library");
    std::filesystem::copy_file(STANDIN_NRVIODLL, *target, std::filesystem::copy_options::overwrite_existing);
    if (!io.nLoadDLL(kWorkDir)) throw std::runtime_error("the stand-in IO library did not bind");
    io.LoadNrvIODriver();
    io.StartNrvIODriver();
}

void Scan(benchmark::State& state) {
    const auto count = static_cast<size_t>(state.range(0));
    simpc::Options options;
    options.programName = "velt";
    options.drawDialogs = false;
    simpc::boot_with(Machine(count), options);
    {
        CLoadDLL io;
        BindLibrary(io);
        ControllerTable table;
        for (auto _ : state) {
            table = ControllerTable{};
            discovery::vScanDevices(table, io);
        }
        if (table.byDevCount != 2) state.SkipWithError("the scan did not find the two controllers");
        io.vRelease();
    }
    simpc::shutdown(0);
    state.counters["per_device"] =
        benchmark::Counter(static_cast<double>(count), benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

BENCHMARK(Scan)->Arg(10)->Arg(500)->Arg(2000)->Arg(8000)->Unit(benchmark::kMillisecond);

}  // namespace

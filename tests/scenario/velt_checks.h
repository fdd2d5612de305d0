// What the velt scenarios look at in a run: texts of events, trace lines, the dialog's controls.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "scenario/program_run.h"

namespace scenario::velt {

using nlohmann::json;

inline constexpr char kWorkDir[] = "C:\\Windows\\Temp\\velt\\1\\";
constexpr unsigned kHiddenArchive = 0x22;

// A file event of velt's log, which every run but the usage's writes beside its work.
inline bool is_log_file(const json& e) {
    return e["ev"] == "file" && std::string(e["path"]).rfind("C:\\Windows\\Logs\\", 0) == 0;
}

// The file events of the run's work, its log's left out.
inline std::vector<json> work_files(const ProgramRun& run) {
    std::vector<json> found;
    for (const json& e : run.of("file")) {
        if (!is_log_file(e)) found.push_back(e);
    }
    return found;
}

// velt's exit code as the transcript has it: the process status holds only its low eight bits.
inline int exit_code(const ProgramRun& run) {
    const auto exits = run.of("exit");
    return exits.empty() ? -1000 : exits.back()["code"].get<int>();
}

// A failed update or a stop's message ends velt with this code.
inline constexpr int kFailed = 1603;

inline std::vector<std::string> texts(const std::vector<json>& events, const std::string& field) {
    std::vector<std::string> found;
    for (const json& e : events) found.push_back(e[field]);
    return found;
}

// The data of each registry value of that name the run set, in order.
inline std::vector<int> registry_data(const ProgramRun& run, const std::string& name) {
    std::vector<int> data;
    for (const json& e : run.machine_values_set()) {
        if (e["name"] == name) data.push_back(e["data"]);
    }
    return data;
}

// The card's functions the run disabled and did not enable again, by their device events.
inline std::vector<std::string> left_disabled(const ProgramRun& run) {
    std::vector<std::string> disabled;
    for (const json& e : run.of("device")) {
        if (e["result"] != 0) continue;
        const std::string id = e["instanceId"];
        if (e["op"] == "disable") disabled.push_back(id);
        if (e["op"] == "enable") std::erase(disabled, id);
    }
    return disabled;
}

// The registry values kept on a root in keys that begin with `key` (ignoring case is not needed:
// velt writes its keys one way), as "name=hex".
inline std::vector<std::string> kept_values(const std::filesystem::path& root, const std::string& key) {
    std::vector<std::string> values;
    const json kept = json::parse(read_text(root / "registry" / "hklm.json"));
    for (const json& value : kept["values"]) {
        if (std::string(value["key"]).rfind(key, 0) != 0 || value.contains("erased")) continue;
        values.push_back(std::string(value["name"]) + "=" + std::string(value["hex"]));
    }
    return values;
}

inline bool traced(const ProgramRun& run, const std::string& part) {
    for (const std::string& text : texts(run.of("debug"), "text")) {
        if (text.find(part) != std::string::npos) return true;
    }
    return false;
}

struct ControlState {
    bool enabled;
    bool checked;
    bool visible;
};

constexpr int kOkButton = 1;

// The state of the control with `id` in a dialog event.
inline ControlState control(const json& dialog, int id) {
    for (const json& c : dialog["controls"]) {
        if (c["id"] == id) return {c["enabled"].get<bool>(), c["checked"].get<bool>(), c["visible"].get<bool>()};
    }
    ADD_FAILURE() << "no control " << id;
    return {};
}

constexpr int kRebootBox = 1007;
constexpr int kSlotBoxes[] = {1003, 1004, 1005, 1006};
// The controls a stopped start-up leaves locked: the work controls and the slot boxes.
constexpr int kLockedControls[] = {1, 2, 1000, 1001, 1003, 1004, 1005, 1006, 1008, 1009, 1010, 1011, 1012, 1028};

inline void expect_locked(const json& dialog) {
    for (int id : kLockedControls) EXPECT_FALSE(control(dialog, id).enabled) << id;
    EXPECT_TRUE(control(dialog, kRebootBox).enabled);
    EXPECT_TRUE(control(dialog, kRebootBox).checked);
}

// The default machine's controller at `bus` (5 or 8) with `changes` on top.
inline json controller(int bus, const json& changes = json::object()) {
    json c = {{"bus", bus},
              {"dev", 0},
              {"func", 0},
              {"chip", "0xB1"},
              {"versions",
               {{"icm", "02 11 06 03 00 00 00 00 00 00"},
                {"xhci", "01 20 04 11 00 00 00 00 00 00"},
                {"sb", "03 05 02 00 00 00 00 00 00 00"},
                {"dp", "04 01 09 02 00 00 00 00 00 00"},
                {"fw", "0F 24 11 05 10 00 00 00 00 00"}}},
              {"spiId", "EF 40 14"}};
    c.merge_patch(changes);
    return c;
}

inline json card(const json& controllers) {
    return {{"card", {{"controllers", controllers}}}};
}

}  // namespace scenario::velt

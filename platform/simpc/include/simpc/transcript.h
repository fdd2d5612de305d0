// The transcript of everything observable, one JSON object a line (see docs/simulated-pc.md).
#pragma once

#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace simpc {

// Appends one event; `event` must hold "ev". Written through at once, so that a crash keeps it.
void record(nlohmann::json event);
// All events of this process so far (tests read them here).
const std::vector<nlohmann::json>& transcript();
// Events of one kind.
std::vector<nlohmann::json> events(const std::string& ev);

}  // namespace simpc

// The transcript of everything observable, one JSON object a line (see docs/simulated-pc.md).
#pragma once

#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace simpc {

// Opens the transcript file (truncated) and forgets the events of an earlier run: the boot does,
// and so does the IO library on Windows, whose card records its calls for a run under Wine.
void start_transcript(const std::optional<std::string>& path);
void stop_transcript();
// Appends one event; `event` must hold "ev". Written through at once, so that a crash keeps it.
void record(nlohmann::json event);
// True once writing the transcript file failed (reported on standard error); stays so after
// shutdown, until the next boot, so that the program can end with a failure.
bool transcript_lost();
// The exit code of a program whose transcript was lost, whatever the program returned.
inline constexpr int kTranscriptLostExitCode = 2;
// Each line the program writes to std::cout or std::cerr while the machine runs is recorded as a
// "stdout" or "stderr" event with the program's pid. This records a line not yet ended now (the
// shutdown does too), so that an event that follows comes after it.
void record_unfinished_output();
// All events of this process so far (tests read them here).
const std::vector<nlohmann::json>& transcript();
// Drops the events kept in memory (a transcript file keeps its lines), for a process that runs one
// short task after another on one boot, so that its memory stays flat.
void forget_events();
// Events of one kind.
std::vector<nlohmann::json> events(const std::string& ev);

}  // namespace simpc

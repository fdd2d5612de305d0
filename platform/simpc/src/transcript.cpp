#include "simpc/transcript.h"

#include <cstdio>
#include <memory>

#include "internal.h"

namespace simpc {
namespace {

struct FileCloser {
    void operator()(std::FILE* file) const { std::fclose(file); }
};

struct Transcript {
    std::vector<nlohmann::json> events;
    std::unique_ptr<std::FILE, FileCloser> file;
};

Transcript& transcript_state() {
    static Transcript state;
    return state;
}

}  // namespace

namespace internal {

void start_transcript(const std::optional<std::string>& path) {
    Transcript& t = transcript_state();
    t.events.clear();
    t.file.reset();
    if (!path) return;
    t.file.reset(std::fopen(path->c_str(), "w"));
    if (!t.file) throw DescriptionError("SIMPC_TRANSCRIPT: cannot write " + *path);
}

void stop_transcript() {
    Transcript& t = transcript_state();
    t.file.reset();
}

}  // namespace internal

void record(nlohmann::json event) {
    Transcript& t = transcript_state();
    if (t.file) {
        // Programs may hand over bytes that are not UTF-8 (a debugger line, say); keep the line.
        const std::string line = event.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace) + "\n";
        std::fputs(line.c_str(), t.file.get());
        std::fflush(t.file.get());
    }
    t.events.push_back(std::move(event));
}

const std::vector<nlohmann::json>& transcript() {
    return transcript_state().events;
}

std::vector<nlohmann::json> events(const std::string& ev) {
    Transcript& t = transcript_state();
    std::vector<nlohmann::json> found;
    for (const auto& event : t.events) {
        if (event.value("ev", "") == ev) found.push_back(event);
    }
    return found;
}

}  // namespace simpc

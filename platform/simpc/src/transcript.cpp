#include "simpc/transcript.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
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
    std::string path;
    bool lost = false;  // a write failed: the file misses events
};

Transcript& transcript_state() {
    static Transcript state;
    return state;
}

// Said once; the file is given up, so that later events are not tried again.
void writing_failed(Transcript& t, int error) {
    std::fprintf(stderr, "SIMPC_TRANSCRIPT: cannot write %s: %s; the transcript is incomplete\n", t.path.c_str(),
                 std::strerror(error));
    t.file.reset();
    t.lost = true;
}

}  // namespace

void start_transcript(const std::optional<std::string>& path) {
    Transcript& t = transcript_state();
    t.events.clear();
    t.file.reset();
    t.lost = false;
    if (!path) return;
    t.path = *path;
    t.file.reset(std::fopen(path->c_str(), "w"));
    if (!t.file) throw DescriptionError("SIMPC_TRANSCRIPT: cannot write " + *path + ": " + std::strerror(errno));
}

void stop_transcript() {
    Transcript& t = transcript_state();
    if (t.file && std::fclose(t.file.release()) != 0) writing_failed(t, errno);
}

void record(nlohmann::json event) {
    Transcript& t = transcript_state();
    if (t.file) {
        // Programs may hand over bytes that are not UTF-8 (a debugger line, say); keep the line.
        const std::string line = event.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace) + "\n";
        if (std::fputs(line.c_str(), t.file.get()) == EOF || std::fflush(t.file.get()) != 0) writing_failed(t, errno);
    }
    t.events.push_back(std::move(event));
}

bool transcript_lost() {
    return transcript_state().lost;
}

void forget_events() {
    transcript_state().events.clear();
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

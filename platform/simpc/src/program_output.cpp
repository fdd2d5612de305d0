// The program's standard streams: each complete line it writes to std::cout or std::cerr becomes a
// "stdout" or "stderr" event of the running program, and still goes to the real stream at once.
// The simulated PC's own messages use C stdio, which passes by.
#include <iostream>
#include <streambuf>
#include <string>

#include "internal.h"
#include "simpc/processes.h"
#include "simpc/transcript.h"

namespace simpc {
namespace {

class LineRecorder : public std::streambuf {
public:
    explicit LineRecorder(const char* ev) : ev_(ev) {}

    void attach(std::ostream& stream) {
        if (stream_ != nullptr) return;
        stream_ = &stream;
        through_ = stream.rdbuf(this);
    }

    void detach() {
        if (stream_ == nullptr) return;
        record_unfinished();
        // A stream that someone pointed elsewhere meanwhile is left where it points.
        if (stream_->rdbuf() == this) stream_->rdbuf(through_);
        stream_ = nullptr;
        through_ = nullptr;
    }

    void record_unfinished() {
        if (!pending_.empty()) record_line();
    }

protected:
    int_type overflow(int_type c) override {
        if (traits_type::eq_int_type(c, traits_type::eof())) return traits_type::not_eof(c);
        const char ch = traits_type::to_char_type(c);
        return xsputn(&ch, 1) == 1 ? c : traits_type::eof();
    }

    std::streamsize xsputn(const char* text, std::streamsize count) override {
        // Only what reached the real stream counts as written.
        const std::streamsize written = through_->sputn(text, count);
        for (std::streamsize i = 0; i < written; ++i) {
            if (text[i] == '\n') {
                record_line();
            } else {
                pending_ += text[i];
            }
        }
        return written;
    }

    int sync() override { return through_->pubsync(); }

private:
    void record_line() {
        std::string text = std::move(pending_);
        pending_.clear();
        if (text.ends_with('\r')) text.pop_back();
        record({{"ev", ev_}, {"text", std::move(text)}, {"pid", self_pid()}});
    }

    const char* ev_;
    std::ostream* stream_ = nullptr;   // set while attached
    std::streambuf* through_ = nullptr;
    std::string pending_;              // a line not yet ended
};

// Never destroyed: the streams flush once more as the process ends, whatever became of them.
LineRecorder& out_recorder() {
    static auto* recorder = new LineRecorder("stdout");
    return *recorder;
}

LineRecorder& err_recorder() {
    static auto* recorder = new LineRecorder("stderr");
    return *recorder;
}

}  // namespace

namespace internal {

void start_program_output() {
    out_recorder().attach(std::cout);
    err_recorder().attach(std::cerr);
}

void stop_program_output() {
    out_recorder().detach();
    err_recorder().detach();
}

}  // namespace internal

void record_unfinished_output() {
    out_recorder().record_unfinished();
    err_recorder().record_unfinished();
}

}  // namespace simpc

/*
 * Counts each call of the IO library by name and decides, from a plan set at boot, whether a given
 * numbered call fails, cuts the power or lets an intruder act. start_calls parses the
 * comma-separated fault list and the cut point, checks each name against the known calls and
 * resets the counts. call_fails then raises the call's count, records a trace event when asked,
 * and checks the cut, the intruder acts and the faults in that order. bytes_before_cut lets a
 * write in progress learn that it is the cut call, so that it stops part-way. stop_calls clears
 * all of it but the known names.
 */
#include "simpc/calls.h"

#include <algorithm>
#include <charconv>
#include <cstdlib>
#include <optional>
#include <stdexcept>
#include <vector>

#include "internal.h"
#include "simpc/machine.h"
#include "simpc/transcript.h"

namespace simpc {
namespace {

struct Fault {
    std::string call;
    std::optional<unsigned> nth;  // nullopt: every call
};

struct Cut {
    std::string call;
    unsigned nth = 0;
    std::optional<uint32_t> bytes;  // inside the call, once this many bytes have reached the device
};

struct Calls {
    // Starts from kIoLibraryCalls, name to whether the call can fail; add_known_call adds to it.
    // std::less<> lets a string_view be looked up without building a string.
    std::map<std::string, bool, std::less<>> known = [] {
        std::map<std::string, bool, std::less<>> names;
        for (const auto& [name, canFail] : kIoLibraryCalls) names.emplace(name, canFail);
        return names;
    }();
    std::vector<Fault> plan;
    std::vector<IntruderDesc> intruder;
    IntruderActor intruderActor = nullptr;
    std::optional<Cut> cut;
    internal::PowerOff powerOff;
    bool traceCalls = false;
    // Calls made so far, by name, numbered from 1; cleared at each start and stop.
    std::map<std::string, unsigned> counts;
};

// Never destroyed: a program's static objects may still call the platform as the process ends.
Calls& calls() {
    static Calls& state = *new Calls;
    return state;
}

// Strips spaces and tabs at both ends; all-blank text gives an empty view. For example, "  A#2 "
// becomes "A#2".
std::string_view trimmed(std::string_view text) {
    const auto first = text.find_first_not_of(" \t");
    if (first == std::string_view::npos) return {};
    return text.substr(first, text.find_last_not_of(" \t") - first + 1);
}

// The whole of `text` as a number, or nullopt.
template <typename Number>
std::optional<Number> number_of(std::string_view text) {
    Number n = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), n);
    // Trailing text is refused, so "3x" is not read as 3; for an unsigned type, a sign or an
    // overflow already fails in from_chars.
    if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
    return n;
}

// Reads one item: "A#3" means the third call of A fails, and "A#*" means every call of A fails.
// Zero, a non-number, an unknown name or a call that cannot fail throws DescriptionError.
Fault parse_fault(std::string_view item) {
    const auto fail = [&](const std::string& why) {
        throw DescriptionError("SIMPC_FAULTS: \"" + std::string(item) + "\": " + why);
    };
    const auto hash = item.find('#');
    if (hash == std::string_view::npos) fail("expected Name#N or Name#*");
    Fault fault{std::string(trimmed(item.substr(0, hash))), std::nullopt};
    const std::string_view count = trimmed(item.substr(hash + 1));
    if (count != "*") {
        const auto n = number_of<unsigned>(count);
        if (!n || *n == 0) fail("expected a call number from 1, or *");
        fault.nth = *n;
    }
    const auto known = calls().known.find(fault.call);
    if (known == calls().known.end()) fail("unknown call " + fault.call);
    if (!known->second) fail(fault.call + " cannot fail");
    return fault;
}

// Blank means no cut. "A#N" cuts the power as call N of A begins; the flash write call may take
// "#N@K" to cut once K bytes, from 0, have reached the device. Unlike a fault, the call need not
// be one that can fail.
std::optional<Cut> parse_cut(std::string_view value) {
    value = trimmed(value);
    if (value.empty()) return std::nullopt;
    const auto fail = [&](const std::string& why) {
        throw DescriptionError("SIMPC_CUT: \"" + std::string(value) + "\": " + why);
    };
    const auto hash = value.find('#');
    if (hash == std::string_view::npos) fail("expected Name#N, or " + std::string(kFlashWriteCall) + "#N@K");
    Cut cut{std::string(trimmed(value.substr(0, hash))), 0, std::nullopt};
    std::string_view count = trimmed(value.substr(hash + 1));
    if (const auto at = count.find('@'); at != std::string_view::npos) {
        if (cut.call != kFlashWriteCall) fail("only " + std::string(kFlashWriteCall) + " is cut part-way (@K)");
        cut.bytes = number_of<uint32_t>(trimmed(count.substr(at + 1)));
        if (!cut.bytes) fail("expected a byte count from 0 after @");
        count = trimmed(count.substr(0, at));
    }
    const auto n = number_of<unsigned>(count);
    if (!n || *n == 0) fail("expected a call number from 1");
    cut.nth = *n;
    if (!calls().known.contains(cut.call)) fail("unknown call " + cut.call);
    return cut;
}

// The cut in its written form, handed to the power-off: call A, nth 2, bytes 512 gives "A#2@512".
std::string point_of(const Cut& cut) {
    std::string point = cut.call + "#" + std::to_string(cut.nth);
    if (cut.bytes) point += "@" + std::to_string(*cut.bytes);
    return point;
}

bool is_cut_call(const Calls& state, std::string_view name, unsigned nth) {
    return state.cut && state.cut->call == name && state.cut->nth == nth;
}

}  // namespace

void set_intruder_actor(IntruderActor actor) {
    calls().intruderActor = actor;
}

void add_known_call(std::string_view name, bool canFail) {
    calls().known.emplace(name, canFail);
}

// Each call of the IO library passes through here once. The count goes up first, so the first call
// is nth 1. A cut without bytes ends the process here, before any fault is looked at; a cut with
// bytes is left to the call itself through bytes_before_cut. A name that was never made known
// throws logic_error.
bool call_fails(std::string_view name) {
    Calls& state = calls();
    if (!state.known.contains(name)) throw std::logic_error("call not made known: " + std::string(name));
    const unsigned nth = ++state.counts[std::string(name)];
    if (state.traceCalls) record({{"ev", "call"}, {"call", name}, {"nth", nth}});
    if (is_cut_call(state, name, nth) && !state.cut->bytes) cut_power();
    if (!state.intruder.empty()) {
        // Intruder acts match their "at" point in the same Name#N form: the second call of A
        // matches "A#2". Every act at that point runs, in the order described.
        const std::string point = std::string(name) + "#" + std::to_string(nth);
        for (const IntruderDesc& act : state.intruder) {
            if (act.at == point && state.intruderActor) state.intruderActor(act);
        }
    }
    // The first matching fault is recorded and decides; a later one for the same call is never
    // reached.
    for (const Fault& fault : state.plan) {
        if (fault.call == name && (!fault.nth || *fault.nth == nth)) {
            record({{"ev", "fault"}, {"call", name}, {"nth", nth}});
            return true;
        }
    }
    return false;
}

// Reads the count of the call under way, so it must come after call_fails for that name. Gives
// nullopt when this call is not the cut one, and also for a whole-call cut, whose bytes are unset.
std::optional<uint32_t> bytes_before_cut(std::string_view name) {
    const Calls& state = calls();
    const auto count = state.counts.find(std::string(name));
    if (count == state.counts.end() || !is_cut_call(state, name, count->second)) return std::nullopt;
    return state.cut->bytes;
}

void cut_power() {
    Calls& state = calls();
    // Refuses to run without both a planned cut and a power-off to carry it out.
    if (!state.cut || !state.powerOff) throw std::logic_error("the power is cut with no cut planned");
    state.powerOff(point_of(*state.cut));
    std::abort();  // a power-off returns only when it has failed to end the process
}

const std::map<std::string, unsigned>& call_counts() {
    return calls().counts;
}

namespace internal {

// The loop runs until start passes the end, so the last item, which has no comma after it, is read
// too: "A#1,B#*" gives "A#1" and then "B#*". Blank items, a trailing comma's included, are
// skipped.
void start_calls(const CallPlan& calling) {
    const std::string& faults = calling.faults;
    std::vector<Fault> plan;
    for (size_t start = 0; start <= faults.size();) {
        const size_t comma = std::min(faults.find(',', start), faults.size());
        const std::string_view item = trimmed(std::string_view(faults).substr(start, comma - start));
        if (!item.empty()) plan.push_back(parse_fault(item));
        start = comma + 1;
    }
    Calls& state = calls();
    state.plan = std::move(plan);
    state.cut = parse_cut(calling.cut);
    for (size_t i = 0; i < calling.intruder.size(); ++i) {
        const std::string& at = calling.intruder[i].at;
        // Only the call name before '#' is checked here; the number after it is not read.
        if (!state.known.contains(at.substr(0, at.find('#')))) {
            throw DescriptionError(calling.source + ": intruder[" + std::to_string(i) + "].at: unknown call " + printable(at, 60));
        }
    }
    state.intruder = calling.intruder;
    state.powerOff = calling.powerOff;
    state.traceCalls = calling.traceCalls;
    // Call numbers in the plan count from this start.
    state.counts.clear();
}

// The counts become one "calls" event whose "counts" is a JSON object of name to number.
void record_call_counts() {
    record({{"ev", "calls"}, {"counts", calls().counts}});
}

// The known names stay, so names added with add_known_call are still there at the next start.
void stop_calls() {
    Calls& state = calls();
    state.plan.clear();
    state.intruder.clear();
    state.cut.reset();
    state.powerOff = nullptr;
    state.traceCalls = false;
    state.counts.clear();
}

}  // namespace internal
}  // namespace simpc

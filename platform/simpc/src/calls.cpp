#include "simpc/calls.h"

#include <algorithm>
#include <charconv>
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

struct Calls {
    std::map<std::string, bool, std::less<>> known = [] {
        std::map<std::string, bool, std::less<>> names;
        for (const auto& [name, canFail] : kIoLibraryCalls) names.emplace(name, canFail);
        return names;
    }();
    std::vector<Fault> plan;
    std::map<std::string, unsigned> counts;
};

// Never destroyed: a program's static objects may still call the platform as the process ends.
Calls& calls() {
    static Calls& state = *new Calls;
    return state;
}

std::string_view trimmed(std::string_view text) {
    const auto first = text.find_first_not_of(" \t");
    if (first == std::string_view::npos) return {};
    return text.substr(first, text.find_last_not_of(" \t") - first + 1);
}

Fault parse_fault(std::string_view item) {
    const auto fail = [&](const std::string& why) {
        throw DescriptionError("SIMPC_FAULTS: \"" + std::string(item) + "\": " + why);
    };
    const auto hash = item.find('#');
    if (hash == std::string_view::npos) fail("expected Name#N or Name#*");
    Fault fault{std::string(trimmed(item.substr(0, hash))), std::nullopt};
    const std::string_view count = trimmed(item.substr(hash + 1));
    if (count != "*") {
        unsigned n = 0;
        const auto [end, error] = std::from_chars(count.data(), count.data() + count.size(), n);
        if (error != std::errc() || end != count.data() + count.size() || n == 0) {
            fail("expected a call number from 1, or *");
        }
        fault.nth = n;
    }
    const auto known = calls().known.find(fault.call);
    if (known == calls().known.end()) fail("unknown call " + fault.call);
    if (!known->second) fail(fault.call + " cannot fail");
    return fault;
}

}  // namespace

void add_known_call(std::string_view name, bool canFail) {
    calls().known.emplace(name, canFail);
}

bool call_fails(std::string_view name) {
    Calls& state = calls();
    if (!state.known.contains(name)) throw std::logic_error("call not made known: " + std::string(name));
    const unsigned nth = ++state.counts[std::string(name)];
    for (const Fault& fault : state.plan) {
        if (fault.call == name && (!fault.nth || *fault.nth == nth)) {
            record({{"ev", "fault"}, {"call", name}, {"nth", nth}});
            return true;
        }
    }
    return false;
}

const std::map<std::string, unsigned>& call_counts() {
    return calls().counts;
}

namespace internal {

void start_calls(const std::string& faults) {
    std::vector<Fault> plan;
    for (size_t start = 0; start <= faults.size();) {
        const size_t comma = std::min(faults.find(',', start), faults.size());
        const std::string_view item = trimmed(std::string_view(faults).substr(start, comma - start));
        if (!item.empty()) plan.push_back(parse_fault(item));
        start = comma + 1;
    }
    calls().plan = std::move(plan);
    calls().counts.clear();
}

void record_call_counts() {
    record({{"ev", "calls"}, {"counts", calls().counts}});
}

void stop_calls() {
    calls().plan.clear();
    calls().counts.clear();
}

}  // namespace internal
}  // namespace simpc

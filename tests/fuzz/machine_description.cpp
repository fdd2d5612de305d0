// A machine description's JSON text to a machine, or to the one clean refusal: a DescriptionError
// whose line is printable and short. Any other exception escapes and is a finding.
#include <algorithm>
#include <string>

#include "fuzz/fuzz_support.h"
#include "simpc/machine.h"

namespace {

constexpr size_t kLongestLine = 300;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    try {
        simpc::parse_machine(text, "fuzz.json");
    } catch (const simpc::DescriptionError& error) {
        const std::string line = error.what();
        fuzz::check(line.size() <= kLongestLine, "a refusal longer than its limit");
        fuzz::check(std::none_of(line.begin(), line.end(), [](unsigned char c) { return c < 0x20 || c == 0x7F; }),
                    "a refusal with a control character");
    }
    return 0;
}

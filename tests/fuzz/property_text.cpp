// A device property read into the scan's fixed buffer, to its text by the type reported: a text
// never runs past the buffer and is the bytes up to the first NUL, a number is decimal, other
// types give no text.
#include <cstring>
#include <memory>
#include <string_view>

#include "discovery/DevScan.h"
#include "fuzz/fuzz_support.h"

namespace {

// On the heap, so that a read past the buffer is caught.
struct Buffer {
    BYTE ab[kPropertyBufferSize];
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const fuzz::MachineRun machine;
    fuzz::Input input(data, size);
    const DWORD dwType = input.dword();
    const DWORD property = input.byte();
    const BYTE byFill = input.byte();  // what the platform left beyond the bytes given
    const auto buffer = std::make_unique<Buffer>();
    std::memset(buffer->ab, byFill, sizeof buffer->ab);
    std::memcpy(buffer->ab, input.rest().data(), std::min(input.rest().size(), sizeof buffer->ab));

    const CString strText = discovery::strPropertyTextByType(dwType, property, buffer->ab);
    const auto length = static_cast<size_t>(strText.GetLength());
    if (dwType == REG_SZ || dwType == REG_MULTI_SZ) {
        fuzz::check(length == strnlen(reinterpret_cast<const char*>(buffer->ab), sizeof buffer->ab),
                    "a text does not end at the first NUL or the buffer's end");
        fuzz::check(std::memcmp(strText.GetString(), buffer->ab, length) == 0, "a text differs from its bytes");
    } else if (dwType == REG_DWORD) {
        const std::string_view text(strText.GetString(), length);
        fuzz::check(length > 0 && text.find_first_not_of("-0123456789 ") == std::string_view::npos,
                    "a number is not decimal");
    } else {
        fuzz::check(length == 0, "a type without text gave one");
    }
    return 0;
}

// Eight status bytes of a successful read to both decoders: they read no byte past the eight, and
// every port gets a summary that tells whether it is connected.
#include <cstring>
#include <vector>

#include "discovery/PortStatus.h"
#include "fuzz/fuzz_support.h"

namespace {

constexpr BYTE kNoData = 0xFF;

bool starts_with(const CString& text, const char* start) {
    return text.Left(static_cast<int>(std::strlen(start))) == start;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size != kPortStatusBytes) return -1;
    const fuzz::MachineRun machine;
    const std::vector<BYTE> abStatus(data, data + size);  // exactly eight on the heap
    ControllerRecord record{};
    vDecodeXhciStatus(PortStatusBytes(abStatus.data(), kPortStatusBytes), record);
    vDecodeDpStatus(PortStatusBytes(abStatus.data(), kPortStatusBytes), record);
    for (int port = 0; port < 2; ++port) {
        const bool connected = abStatus[4 * port] != kNoData;
        const XhciPortState& xhci = record.xhciPort[port];
        const DpPortState& dp = record.dpPort[port];
        fuzz::check(connected == starts_with(xhci.strSummary, "Connected. "), "an xHCI summary misstates the connection");
        // A connected DP port's summary opens with its mode, whose text may be "Not Connected. ".
        fuzz::check(connected == (dp.strSummary.Find("(Actual=") >= 0), "a DP summary misstates the connection");
    }
    return 0;
}

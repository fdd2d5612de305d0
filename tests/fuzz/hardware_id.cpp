// A hardware id to the scan's verdict: the ids cut after their keys (a missing key counts as
// position -1), the hex test of each field, the accepted list. The hex test answers 0 exactly for
// a text of upper-case hex digits and 253 otherwise, for any text.
#include <string_view>

#include "discovery/DevScan.h"
#include "fuzz/fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const fuzz::MachineRun machine;
    const std::string text(reinterpret_cast<const char*>(data), size);
    const CString strId(text.c_str());  // the platform's text ends at its NUL

    const int nHex = discovery::nCheckStringisHex(strId);
    const bool allHex = std::string_view(strId.GetString()).find_first_not_of("0123456789ABCDEF") == std::string_view::npos;
    fuzz::check(nHex == (allHex ? 0 : 253), "the hex test answers outside 0 and 253 or misjudges the text");

    const bool accepted = discovery::bAcceptedHardwareId(strId);
    fuzz::check(!accepted || strId.GetLength() >= 8, "an id too short to hold a vendor and a device is accepted");
    return 0;
}

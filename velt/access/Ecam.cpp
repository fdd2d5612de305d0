#include "access/Ecam.h"

#include <algorithm>
#include <cstring>
#include <span>
#include <vector>

#include "common/Trace.h"

EcamSegment g_aEcamSegments[kEcamSegmentsMax] = {};
DWORD g_nEcamSegments = 0;

namespace {

constexpr DWORD kAcpiProvider = 0x41435049;  // 'ACPI'
constexpr DWORD kMcfgTable = 0x4746434D;     // "MCFG" in memory order
constexpr DWORD kFetchBufferSize = 512;
constexpr DWORD kLengthOffset = 4;
constexpr DWORD kEntriesOffset = 44;
constexpr DWORD kEntrySize = sizeof(EcamSegment);

void vTraceEcam(int nLine, const CString& strText) {
    vTrace("\r\n%s:%d: %s", "PciEcamInit_WINAPI", nLine, strText.GetString());
}

// The entries that the bytes fetched hold whole; a table may claim more than it delivered.
DWORD dwFetchedEntries(DWORD dwFetched) {
    return dwFetched >= kEntriesOffset ? (dwFetched - kEntriesOffset) / kEntrySize : 0;
}

// The length the table claims; bytes of a header cut short read as zeros.
DWORD dwClaimedLength(std::span<const BYTE> abTable) {
    DWORD dwLength = 0;
    if (abTable.size() > kLengthOffset) {
        std::memcpy(&dwLength, abTable.data() + kLengthOffset,
                    std::min<size_t>(sizeof dwLength, abTable.size() - kLengthOffset));
    }
    return dwLength;
}

}  // namespace

EcamSegment* PciEcamGetEcamBaseAddress() {
    const DWORD dwSize = GetSystemFirmwareTable(kAcpiProvider, kMcfgTable, nullptr, 0);
    if (dwSize == 0) return nullptr;
    // Never smaller than the customary 512 bytes, and large enough for the whole table.
    std::vector<BYTE> abTable(std::max(kFetchBufferSize, dwSize), 0);
    DWORD dwFetched = GetSystemFirmwareTable(kAcpiProvider, kMcfgTable, abTable.data(),
                                             static_cast<DWORD>(abTable.size()));
    if (dwFetched > abTable.size()) dwFetched = 0;  // it grew in between: nothing was copied
    return PciEcamKeepSegments(std::span<const BYTE>(abTable.data(), dwFetched));
}

EcamSegment* PciEcamKeepSegments(std::span<const BYTE> abTable) {
    const DWORD dwLength = dwClaimedLength(abTable);
    CString strText;
    strText.Format("PciEcamGetEcamBaseAddress: MCFG Length = %d", static_cast<int>(dwLength));
    vTraceEcam(__LINE__, strText);
    const DWORD dwNumber = (dwLength - kEntriesOffset) / kEntrySize;
    strText.Format("PciEcamGetEcamBaseAddress: CBAS Number = %d", static_cast<int>(dwNumber));
    vTraceEcam(__LINE__, strText);

    const DWORD dwFetched = static_cast<DWORD>(abTable.size());
    g_nEcamSegments = std::min({dwNumber, kEcamSegmentsMax, dwFetchedEntries(dwFetched)});
    // A table shorter than its header has no entry to copy from.
    if (g_nEcamSegments != 0) {
        std::memcpy(g_aEcamSegments, abTable.data() + kEntriesOffset, g_nEcamSegments * kEntrySize);
    }
    return g_aEcamSegments;
}

// The controller scan: SetupAPI finds the controllers' upstream ports, the IO library reads them.
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <span>

#include "discovery/DevScan.h"

#include "common/CardFamily.h"
#include "common/SpiPartTable.h"
#include "common/Trace.h"
#include "discovery/PortStatus.h"

namespace discovery {
namespace {

// Routine names that every trace line of this file carries after the "\r\n%s:%d: " prefix;
// property reads use the second, everything else the first.
constexpr const char* kScanName = "CveltDlg::nGetNRVTxHCIInfo";
constexpr const char* kPropertyRoutine = "CveltDlg::vGetSetupDiDeviceRegistryProperty";

// Pairs the selector byte ReadFwVersion takes with the record block that receives the ten version
// bytes for that type.
struct VersionBlock {
    BYTE bySelector;
    BYTE (ControllerRecord::*pabBlock)[10];  // null: read but stored nowhere
};

// Indexed by the version type number.
constexpr VersionBlock kVersionBlocks[] = {
    {0x01, &ControllerRecord::abIcmVer}, {0x02, &ControllerRecord::abXhciVer},
    {0x04, &ControllerRecord::abSbVer},  {0x08, &ControllerRecord::abDpVer},
    {0x20, &ControllerRecord::abFwVer},  {0x10, nullptr},
};
// vScanDevices reads types 0 to 4 only; the sixth entry, selector 0x10, is never read there and
// would be stored nowhere if it were.
constexpr int kScannedVersionTypes = 5;
constexpr int kVersionLength = 10;

// What nCheckStringisHex returns on the first non-hex character; any nonzero result makes
// bAcceptedHardwareId reject the id.
constexpr int kHexFailed = 253;

// Zero-filled for each controller: a read that fails without writing must not leave another
// controller's bytes, whose revision would then decide which image fits a chip nobody read.
struct StatusBuffers {
    // abChip serves two reads: byte 0 holds the board version for the chip name, then
    // ReadChipVersion rewrites it before the revision is taken.
    BYTE abChip[20] = {};
    BYTE abDownStream[20] = {};
    BYTE abXhci[20] = {};
    BYTE abDp[20] = {};
};

struct PciLocation {
    BYTE byBus = 0;
    BYTE byDev = 0;
    BYTE byFunc = 0;
};

// Four characters from `offset` after the first `key`; a missing key counts as position -1.
CString strHardwareIdField(const CString& strHardwareId, const char* key, int offset) {
    // Example: for "PCI\VEN_ABCD&DEV_0123", Find("VEN_") is 4, plus offset 4 gives 8, so Mid
    // returns "ABCD"; "SUBSYS" with offset 7 skips "SUBSYS_", and offset 11 takes the next four
    // characters.
    return strHardwareId.Mid(strHardwareId.Find(key) + offset, 4);
}

void vTraceDetail(HDEVINFO hSet) {
    SP_DEVINFO_LIST_DETAIL_DATA_A detail = {};
    detail.cbSize = sizeof detail;
    SetupDiGetDeviceInfoListDetailA(hSet, &detail);
    const auto dwHandleLow = static_cast<unsigned>(reinterpret_cast<uintptr_t>(detail.RemoteMachineHandle));
    vTrace("\r\n%s:%d:  : SetupDiGetDeviceInfoListDetail %x", kScanName, __LINE__, dwHandleLow);
}

CString strInstanceId(HDEVINFO hSet, PSP_DEVINFO_DATA devData) {
    char szId[4096] = {};
    CString strId;
    if (SetupDiGetDeviceInstanceIdA(hSet, devData, szId, sizeof szId, nullptr)) {
        // strnlen caps the length at the buffer, so an id that fills it without a NUL still forms
        // a string; a failed call returns empty text.
        strId = CString(szId, static_cast<int>(strnlen(szId, sizeof szId)));
    }
    return strId;
}

// Steps of the scan for one device, up to the id match; true when it is an accepted controller.
bool bExamineDevice(HDEVINFO hSet, SP_DEVINFO_DATA& devData, PciLocation& location) {
    const CString strDesc = vGetSetupDiDeviceRegistryProperty(hSet, &devData, SPDRP_DEVICEDESC);
    if (!family::bHasDescriptionKey(strDesc)) return false;

    const CString strLocation = vGetSetupDiDeviceRegistryProperty(hSet, &devData, SPDRP_LOCATION_INFORMATION);
    if (!strLocation.IsEmpty()) {
        vTrace("\r\n%s:%d:  : SPDRP_LOCATION_INFORMATION  %s ", kScanName, __LINE__, strLocation.GetString());
    }
    vTraceDetail(hSet);
    vTrace("\r\n%s:%d:  : SetupDiGetDeviceInstanceId %s", kScanName, __LINE__,
           strInstanceId(hSet, &devData).GetString());

    // The address reads "function device": the function is in the first two characters, the
    // device in the last two.
    const CString strBus = vGetSetupDiDeviceRegistryProperty(hSet, &devData, SPDRP_BUSNUMBER);
    const CString strAddress = vGetSetupDiDeviceRegistryProperty(hSet, &devData, SPDRP_ADDRESS);
    // A bus number beyond a byte cannot be linked; cut to a byte it would name another bus.
    const int nBus = std::atoi(strBus);
    if (nBus < 0 || nBus > 0xFF) {
        vTrace("\r\n%s:%d:  : SPDRP_BUSNUMBER %s out of range ", kScanName, __LINE__, strBus.GetString());
        return false;
    }
    location.byBus = static_cast<BYTE>(nBus);
    // Example: device 3, function 1 arrives as "1 3"; Left(2) is "1 " and Right(2) is " 3", which
    // atoi turns into function 1 and device 3.
    location.byFunc = static_cast<BYTE>(std::atoi(strAddress.Left(2)));
    location.byDev = static_cast<BYTE>(std::atoi(strAddress.Right(2)));

    const CString strDriver = vGetSetupDiDeviceRegistryProperty(hSet, &devData, SPDRP_DRIVER);
    if (!strDriver.IsEmpty()) {
        vTrace("\r\n%s:%d:  : SPDRP_DRIVER  %s ", kScanName, __LINE__, strDriver.GetString());
    }
    const CString strHardwareId = vGetSetupDiDeviceRegistryProperty(hSet, &devData, SPDRP_HARDWAREID);
    if (!strHardwareId.IsEmpty()) {
        vTrace("\r\n%s:%d:  : SPDRP_HARDWAREID  %s ", kScanName, __LINE__, strHardwareId.GetString());
    }

    SP_DEVINFO_LIST_DETAIL_DATA_A detail = {};
    detail.cbSize = sizeof detail;
    if (!SetupDiGetDeviceInfoListDetailA(hSet, &detail)) {
        vTrace("\r\n%s:%d:  : SetupDiGetDeviceInfoListDetail Fail , dwErrorCode %d ", kScanName, __LINE__,
               static_cast<int>(GetLastError()));
        return false;
    }

    // The id test comes last, so every described device's properties are traced even when it is
    // rejected.
    return bAcceptedHardwareId(strHardwareId);
}

void vReadOutController(const CLoadDLL& io, ControllerRecord& record, const PciLocation& location) {
    StatusBuffers buffers;
    // The reads below take no location, so each acts on the controller linked here.
    io.CallIfBound<&CLoadDLL::LinkNrvIODriver>(location.byBus, location.byDev, location.byFunc);
    record.byBus = location.byBus;
    record.byDev = location.byDev;
    record.byFunc = location.byFunc;
    // Present and selected are set before any read, so a controller whose reads all fail still
    // holds its slot.
    record.bPresent = 1;
    record.bSelected = 1;

    io.CallIfBound<&CLoadDLL::ReadBoardVersion>(buffers.abChip);
    record.strChipName = family::szChipName(buffers.abChip[0]);
    io.CallIfBound<&CLoadDLL::ReadChipVersion>(buffers.abChip);
    record.strChipRev = family::szRevision(buffers.abChip[0]);

    // The downstream ports' state is read but neither stored nor shown.
    io.CallIfBound<&CLoadDLL::ReadDownStreamPortState>(buffers.abDownStream);
    // Each port decoder runs only when its read returns nonzero; otherwise the port fields keep
    // what they held, since vClearDevInfo does not reset them.
    if (io.CallIfBound<&CLoadDLL::ReadxhciStatus>(buffers.abXhci)) {
        vDecodeXhciStatus(std::span(buffers.abXhci).first<kPortStatusBytes>(), record);
    }
    if (io.CallIfBound<&CLoadDLL::ReadDPStatus>(buffers.abDp)) {
        vDecodeDpStatus(std::span(buffers.abDp).first<kPortStatusBytes>(), record);
    }
}

void vFindControllers(ControllerTable& table, const CLoadDLL& io, HDEVINFO hSet) {
    SP_DEVINFO_DATA devData = {};
    devData.cbSize = sizeof devData;
    for (DWORD index = 0; SetupDiEnumDeviceInfo(hSet, index, &devData); ++index) {
        PciLocation location;
        if (!bExamineDevice(hSet, devData, location)) continue;
        // The table has four slots; a further controller is left out.
        if (table.byDevCount >= kMaxControllers) continue;
        // byDevCount is both the next free slot and the count, so it is raised only after the slot
        // is filled.
        vReadOutController(io, table.m_DevInfo[table.byDevCount], location);
        ++table.byDevCount;
        vTrace("\r\n%s:%d: Scan218Dev: Find %d 7172.", kScanName, __LINE__, table.byDevCount);
    }
}

}  // namespace

void vScanDevices(ControllerTable& table, const CLoadDLL& io) {
    nGetNRVTxHCIInfo(table, io);
    // Walks all four slots rather than byDevCount, relying on bPresent, which vClearDevInfo zeroed
    // for unused ones. Each controller is linked again because after the find loop the last one
    // found is still linked.
    for (ControllerRecord& record : table.m_DevInfo) {
        if (record.bPresent != 1) continue;
        io.CallIfBound<&CLoadDLL::LinkNrvIODriver>(record.byBus, record.byDev, record.byFunc);
        for (int type = 0; type < kScannedVersionTypes; ++type) vReadVersion(io, record, type);
        vReadSpiFlash(io, record);
    }
}

int nGetNRVTxHCIInfo(ControllerTable& table, const CLoadDLL& io) {
    // The table is emptied before the enumeration, so after a failed SetupDiGetClassDevsA or an
    // exception no slot of an earlier scan counts as present.
    table.byDevCount = 0;
    vClearDevInfo(table);
    try {
        const winplat::unique_hdevinfo devices(
            SetupDiGetClassDevsA(nullptr, "PCI", nullptr, DIGCF_PRESENT | DIGCF_ALLCLASSES));
        if (devices) {
            vFindControllers(table, io, devices.get());
        } else {
            vTrace("\r\n%s:%d:  : SetupDiGetClassDevsEx Fail , dwErrorCode %d ", kScanName, __LINE__,
                   static_cast<int>(GetLastError()));
        }
    } catch (...) {
        vTrace("\r\n%s:%d: dwErrorCode %d ", kScanName, __LINE__, static_cast<int>(GetLastError()));
        return 0;
    }
    // The one-second pause follows both a finished scan and a failed device list, but not an
    // exception.
    Sleep(1000);
    return 0;
}

CString vGetSetupDiDeviceRegistryProperty(HDEVINFO devInfo, PSP_DEVINFO_DATA devData, DWORD property) {
    CString strText;
    try {
        // An exception from the read or the formatting is traced and the empty text returned, as
        // for a missing property.
        BYTE abBuffer[kPropertyBufferSize];
        const DWORD dwType = dwReadDeviceProperty(devInfo, devData, property, abBuffer);
        strText = strPropertyTextByType(dwType, property, abBuffer);
    } catch (...) {
        vTrace("\r\n%s:%d: vGetSetupDiDeviceRegistryProperty:  dwErrorCode %d ", kPropertyRoutine, __LINE__,
               static_cast<int>(GetLastError()));
    }
    return strText;
}

CString strPropertyTextByType(DWORD dwType, DWORD property, const BYTE (&abBuffer)[kPropertyBufferSize]) {
    CString strText;
    DWORD dwValue = 0;
    // The first four bytes are taken as a number whatever the type; only the number branch uses
    // them.
    std::memcpy(&dwValue, abBuffer, sizeof dwValue);
    switch (PropertyKindOf(dwType)) {
    case PropertyKind::kNoText:
        break;
    case PropertyKind::kText:
        strText = strPropertyText(abBuffer);
        break;
    case PropertyKind::kNumber:
        if (property == SPDRP_ADDRESS) {
            // Example: device 3, function 1 is the value 0x00030001; LOWORD is 1 and HIWORD 3, so
            // the text is "1 3", function first as bExamineDevice splits it.
            strText.Format("%d %d", LOWORD(dwValue), HIWORD(dwValue));
        } else if (property == SPDRP_BUSNUMBER) {
            strText.Format("%d", static_cast<int>(dwValue));
        } else {
            // Other numbers keep only their low byte: 0x0123 becomes "35".
            strText.Format("%d", LOBYTE(dwValue));
        }
        break;
    case PropertyKind::kInvalid:
        vTrace("\r\n%s:%d: vGetSetupDiDeviceRegistryProperty: Type[%d] Not Valid dwPropertyRegDataType %d ",
               kPropertyRoutine, __LINE__, static_cast<int>(property), static_cast<int>(dwType));
        break;
    }
    return strText;
}

bool bAcceptedHardwareId(const CString& strHardwareId) {
    const CString strVid = strHardwareIdField(strHardwareId, "VEN_", 4);
    const CString strPid = strHardwareIdField(strHardwareId, "DEV_", 4);
    const CString strSubsys1 = strHardwareIdField(strHardwareId, "SUBSYS", 7);
    const CString strSubsys2 = strHardwareIdField(strHardwareId, "SUBSYS", 11);
    // All four fields must pass the hex test before the vendor and device pair is looked up; the
    // subsystem halves are tested but not used further.
    for (const CString* field : {&strVid, &strPid, &strSubsys1, &strSubsys2}) {
        if (nCheckStringisHex(*field) != 0) return false;
    }
    return family::bHasRole(strVid, strPid, family::kUpstreamPort);
}

// Reads the string where it lies, so that a text of any length is checked whole.
int nCheckStringisHex(const CString& str) {
    // Lower-case digits fail: 'a' to 'f' lie outside both ranges, so "1a2B" returns 253 at index
    // 1; an empty string returns 0.
    for (int i = 0; i < str.GetLength(); ++i) {
        const char ch = str.GetAt(i);
        const bool bHex = (ch >= '0' && ch <= '9') || (ch >= 'A' && ch <= 'F');
        if (!bHex) {
            vTrace("\r\n%s:%d:  there is a char is not Hex number[%c], str=%s ", "CveltDlg::nCheckStringisHex",
                   __LINE__, ch, str.GetString());
            return kHexFailed;
        }
    }
    return 0;
}

bool bVersionReadsFailed(const ControllerRecord& record) {
    for (const BYTE* pbyBlock : {record.abFwVer, record.abIcmVer, record.abXhciVer, record.abSbVer, record.abDpVer}) {
        // Only the first byte of each block is looked at; vReadVersion fills all ten with 0xFF
        // when a read returns 0.
        if (pbyBlock[0] != 0xFF) return false;
    }
    return true;
}

// The texts and the raw port bytes stay: a slot keeps them until a scan decodes it again.
void vClearDevInfo(ControllerTable& table) {
    for (ControllerRecord& record : table.m_DevInfo) {
        record.byBus = 0;
        record.byDev = 0;
        record.byFunc = 0;
        std::memset(record.abSpiId, 0, sizeof record.abSpiId);
        record.bySpiType = 0;
        record.wSpiSizeKB = 0;
        std::memset(record.szSpiName, 0, sizeof record.szSpiName);
        record.bSpiKnown = 0;
        for (const VersionBlock& block : kVersionBlocks) {
            if (block.pabBlock != nullptr) std::memset(record.*block.pabBlock, 0, kVersionLength);
        }
        record.bSelected = 0;
        record.bPresent = 0;
        record.nResult = 0;
    }
}

void vReadVersion(const CLoadDLL& io, ControllerRecord& record, int type) {
    const bool bKnownType = type >= 0 && type < static_cast<int>(std::size(kVersionBlocks));
    const VersionBlock block = bKnownType ? kVersionBlocks[type] : VersionBlock{0, nullptr};
    BYTE abBuffer[15] = {};
    if (io.CallIfBound<&CLoadDLL::ReadFwVersion>(block.bySelector, abBuffer) == 0) {
        // Only the ten kept bytes of the 15-byte buffer are marked failed; 0xFF in the first byte
        // is what bVersionReadsFailed looks for.
        std::memset(abBuffer, 0xFF, kVersionLength);
    }
    if (block.pabBlock != nullptr) std::memcpy(record.*block.pabBlock, abBuffer, kVersionLength);
}

void vReadSpiFlash(const CLoadDLL& io, ControllerRecord& record) {
    BYTE abBuffer[100] = {};
    // Only a return of exactly 1 counts as success; any other stores FF FF FF, which no row holds,
    // so the lookup yields the unknown part with bSpiKnown 0.
    if (io.CallIfBound<&CLoadDLL::ReadSPIflashID>(abBuffer) == 1) {
        std::memcpy(record.abSpiId, abBuffer, sizeof record.abSpiId);
    } else {
        std::memset(record.abSpiId, 0xFF, sizeof record.abSpiId);
    }
    spi::vLookupSpiPart(record.abSpiId, record.bySpiType, record.wSpiSizeKB, record.szSpiName, record.bSpiKnown);
}

CString strChipListing(const ControllerTable& table) {
    if (table.byDevCount == 0) return "can not found device.";
    CString strListing;
    // Lists slots below byDevCount without testing bPresent; the scan raises the count only for
    // slots it marked present.
    for (int slot = 0; slot < table.byDevCount; ++slot) {
        const ControllerRecord& record = table.m_DevInfo[slot];
        strListing += record.strChipName + " " + record.strChipRev + "\r\n";
    }
    return strListing;
}

}  // namespace discovery

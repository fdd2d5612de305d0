// The controller scan: SetupAPI finds the controllers' upstream ports, the IO library reads them.
// Works on a controller table through an IO binding; knows nothing of the dialog.
#pragma once

#include "access/DeviceProperty.h"
#include "access/LoadDLL.h"
#include "discovery/ControllerRecord.h"

namespace discovery {

// Finds the controllers, then reads each one's version blocks and flash part.
void vScanDevices(ControllerTable& table, const CLoadDLL& io);
// Fills the table from the present PCI functions; always returns 0.
int nGetNRVTxHCIInfo(ControllerTable& table, const CLoadDLL& io);
// Returns the property as text, by the type the platform reports; empty when it has none.
CString vGetSetupDiDeviceRegistryProperty(HDEVINFO devInfo, PSP_DEVINFO_DATA devData, DWORD property);
// The text of a property read into the buffer, by its type: texts up to their NUL, a number in
// decimal (the address as "function device"), nothing for other types.
CString strPropertyTextByType(DWORD dwType, DWORD property, const BYTE (&abBuffer)[kPropertyBufferSize]);
// Whether a hardware id names an accepted controller: vendor and device cut after "VEN_" and
// "DEV_", both subsystem halves after "SUBSYS", all four hex, the pair on the accepted list.
bool bAcceptedHardwareId(const CString& strHardwareId);
// 0 when every character is an upper-case hex digit, else 253.
int nCheckStringisHex(const CString& str);
void vClearDevInfo(ControllerTable& table);
// Whether every version block of the controller reads as failed: the IO path did not reach it.
bool bVersionReadsFailed(const ControllerRecord& record);
// What /V shows: one line per controller, its chip variant, a blank and its revision; the
// message that none was found when there is none.
CString strChipListing(const ControllerTable& table);
void vReadVersion(const CLoadDLL& io, ControllerRecord& record, int type);
void vReadSpiFlash(const CLoadDLL& io, ControllerRecord& record);

}  // namespace discovery

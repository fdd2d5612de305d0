// The controller scan: SetupAPI finds the controllers' upstream ports, the IO library reads them.
// Works on a controller table through an IO binding; knows nothing of the dialog.
#pragma once

#include "access/LoadDLL.h"
#include "discovery/ControllerRecord.h"

namespace discovery {

// Finds the controllers, then reads each one's version blocks and flash part.
void vScanDevices(ControllerTable& table, const CLoadDLL& io);
// Fills the table from the present PCI functions; always returns 0.
int nGetNRVTxHCIInfo(ControllerTable& table, const CLoadDLL& io);
// Returns the property as text, by the type the platform reports; empty when it has none.
CString vGetSetupDiDeviceRegistryProperty(HDEVINFO devInfo, PSP_DEVINFO_DATA devData, DWORD property);
// 0 when every character is an upper-case hex digit, else 253.
int nCheckStringisHex(const CString& str);
void vClearDevInfo(ControllerTable& table);
void vReadVersion(const CLoadDLL& io, ControllerRecord& record, int type);
void vReadSpiFlash(const CLoadDLL& io, ControllerRecord& record);

}  // namespace discovery

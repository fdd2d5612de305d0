// The idle power saving of the controllers' USB 3 root hubs: switched off at start-up for every
// hub that has it on, remembered, and switched on again at exit for exactly those; and the
// registry and property reads it is built on.
#pragma once

#include "access/ChangeRecord.h"
#include "afxwin.h"

// One remembered root hub.
struct PowerSaveEntry {
    CString strHubInstance;  // the instance id after "ROOT_HUB30\", upper case
    CString strOrgValue;     // the first byte found at start-up, "%x"
    BYTE bRestore = 0;       // 1: it was 1 and was switched to 0
};

constexpr int kPowerSaveEntries = 10;

class PowerSaving {
public:
    // Mode 0 switches idle power saving off, recording each hub before it is switched; mode 1
    // switches back every recorded hub by its key. Returns 1 when every registry operation of the
    // pass succeeded or none was made; 0 when any hub's read, record or write failed, and after an
    // exception.
    int bDisablePM(int mode);
    // Writes the first byte of `pbyData` as a REG_DWORD, or reads the value by the byte rule into
    // `pbyData` (8192 bytes). Returns true on success.
    static bool bRegistryReadWrite(const char* pszKey, const char* pszValueName, BYTE* pbyData, bool bWrite);
    // Sets (`bSet`) or clears `dwFlags` in the REG_DWORD value, keeping its other bits (a value that
    // is missing or of another type counts as 0), and flushes it. Returns true when it was written.
    static bool bRegistrySetFlags(const char* pszKey, const char* pszValueName, DWORD dwFlags, bool bSet);
    // Fills `strValue` with the device's text property; empty for other types.
    static void vGetSetupDiDeviceRegistryProperty(CString& strValue, HDEVINFO devInfo, PSP_DEVINFO_DATA devData,
                                                  DWORD property);

    PowerSaveEntry m_aPowerSave[kPowerSaveEntries];

protected:
    // The record of what was changed, shared with the other device-control parts.
    virtual ChangeRecord& Record() = 0;

private:
    int nSwitchOff();
    int nSwitchBack();
    // False when one of the hub's registry operations failed.
    bool bDisableHub(const CString& strTail, const char* pszKey, BYTE* pbyData, int& nCounter);
};

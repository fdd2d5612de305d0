// Device-control operations on the machine: the idle power saving of the controllers' USB 3 root
// hubs, and the controller's PCI and USB4-side functions around the IO driver load. The one global
// object owns the hubs a disabling pass switched off, so that the exit can switch exactly those on
// again.
#pragma once

#include <vector>

#include "afxwin.h"

// One remembered root hub.
struct PowerSaveEntry {
    CString strHubInstance;  // the instance id after "ROOT_HUB30\", upper case
    CString strOrgValue;     // the first byte found at start-up, "%x"
    BYTE bRestore = 0;       // 1: it was 1 and was switched to 0
};

constexpr int kPowerSaveEntries = 10;

class Utility {
public:
    // Mode 0 switches idle power saving off and remembers the hubs; mode 1 restores the remembered
    // ones still present. Returns 1 when every registry operation of the pass succeeded or none
    // was made; 0 when any hub's read or write failed, after an exception, and when mode 1 finds
    // no device list while a remembered hub is still switched off.
    int bDisablePM(int mode);
    // Writes the first byte of `pbyData` as a REG_DWORD, or reads the value by the byte rule into
    // `pbyData` (8192 bytes). Returns true on success.
    bool bRegistryReadWrite(const char* pszKey, const char* pszValueName, BYTE* pbyData, bool bWrite);
    // Fills `strValue` with the device's text property; empty for other types.
    void vGetSetupDiDeviceRegistryProperty(CString& strValue, HDEVINFO devInfo, PSP_DEVINFO_DATA devData,
                                           DWORD property);

    // The controller's functions. Each reports on the standard streams; 1 when no device list
    // was obtained, else 0. Disabling first removes the USB4-side functions through the removal
    // script in `strWorkDir` and walks the device list it took before that. The folder is handed
    // in, not read from the dialog, so that this class knows nothing of the dialog.
    int nDisablePCIBridge(const CString& strWorkDir);
    int nEnablePCIBridge();
    // Enables only the functions that nDisablePCIBridge disabled and no enable has since, for a
    // start-up that stops before nEnablePCIBridge: the card's ports must not stay off.
    int nEnableDisabledPCIBridge();
    int nRestartPCIBridge();
    // The number of USB4-side functions present; 1 when no device list was obtained.
    int nDisableU4();
    // Starts the removal script in `strWorkDir` and waits up to ten seconds for the USB4-side
    // functions to go. Always 1. (The folder is handed in, as above.)
    int nRemoveUSB4(const CString& strWorkDir);
    // Re-enumerates the device tree from its root: 1 = done, 0 = failed.
    int bReenumerateDevTree();

    PowerSaveEntry m_aPowerSave[kPowerSaveEntries];

private:
    // Each returns false when one of the hub's registry operations failed.
    bool bDisableHub(const CString& strTail, const char* pszKey, BYTE* pbyData, int& nCounter);
    bool bRestoreHub(const CString& strTail, const char* pszKey, BYTE* pbyData);
    bool bAnyToRestore() const;
    bool bDisabledHere(const CString& strId) const;
    void vRememberDisabled(const CString& strId);
    void vEnabledAgain(const CString& strId);

    // The instance ids of the functions this program disabled and has not enabled again.
    std::vector<CString> m_astrDisabled;
};

extern Utility g_Utility;

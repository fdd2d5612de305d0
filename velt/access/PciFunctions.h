// The controller's PCI and USB4-side functions around the IO driver load: removed, disabled,
// enabled and re-enumerated; it remembers the functions it disabled, so that a stop can enable
// exactly those again.
#pragma once

#include <vector>

#include "afxwin.h"

class PciFunctions {
public:
    // Each reports on the standard streams; 1 when no device list was obtained, else 0. Disabling
    // first removes the USB4-side functions through the removal script in `strWorkDir` and walks
    // the device list it took before that. The folder is handed in, not read from the dialog, so
    // that this class knows nothing of the dialog.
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

private:
    bool bDisabledHere(const CString& strId) const;
    void vRememberDisabled(const CString& strId);
    void vEnabledAgain(const CString& strId);

    // The instance ids of the functions this program disabled and has not enabled again.
    std::vector<CString> m_astrDisabled;
};

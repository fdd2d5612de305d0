// The controller's PCI and USB4-side functions around the IO driver load: removed, disabled,
// enabled and re-enumerated; it remembers the functions it disabled, so that a stop can enable
// exactly those again.
#pragma once

#include "access/ChangeRecord.h"
#include "afxwin.h"

class PciFunctions {
public:
    // Each reports on the standard streams; 1 when no device list was obtained, else 0. Disabling
    // first removes the USB4-side functions through the removal script in `strWorkDir` and walks
    // the device list it took before that. The folder is handed in, not read from the dialog, so
    // that this class knows nothing of the dialog.
    int nDisablePCIBridge(const CString& strWorkDir);
    int nEnablePCIBridge();
    // Enables only the functions recorded as disabled (by this run or one that died), for every
    // way out before nEnablePCIBridge: the card's ports must not stay off. Always 0.
    int nEnableDisabledPCIBridge();
    // What a way out puts back of the functions: those disabled enabled again, and the device tree
    // re-enumerated when the removal script ran and no re-enumeration has succeeded since, so that
    // the removed functions and their root hubs are there again.
    void vPutFunctionsBack();
    int nRestartPCIBridge();
    // The number of USB4-side functions present; 1 when no device list was obtained.
    int nDisableU4();
    // Starts the removal script in `strWorkDir` and waits up to ten seconds for the USB4-side
    // functions to go. Always 1. (The folder is handed in, as above.)
    int nRemoveUSB4(const CString& strWorkDir);
    // Re-enumerates the device tree from its root: 1 = done, 0 = failed.
    int bReenumerateDevTree();

protected:
    // The record of what was changed, shared with the other device-control parts.
    virtual ChangeRecord& Record() = 0;

private:
    void vDisable(DEVINST devInst, const CString& strId);
    void vEnabledAgain(const CString& strId);
};

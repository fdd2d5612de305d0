// What this run has changed on the machine and not put back yet: the root hubs whose power saving
// it switched off (with the value each had), the functions it disabled, that the USB4-side
// functions were removed, and that the payload was written. All but the payload are also kept in a
// registry key of velt's own, flushed before the change is made, so that a run that dies (killed,
// crashed, the power cut) leaves them for the next start to undo. Undoing is the caller's; this
// only keeps the account.
#pragma once

#include <vector>

#include "afxwin.h"
#include "common/ChangeRecordKey.h"

struct HubChange {
    CString strKey;  // the hub's key under HKEY_LOCAL_MACHINE that holds IdleInWorkingState
    DWORD dwOriginal = 0;
};

class ChangeRecord {
public:
    // Each returns false when the change could not be kept in the registry: it must then not be
    // made, as nothing would put it back after a run that dies. A hub or function already held
    // keeps what was first recorded for it.
    bool bHubSwitchingOff(const CString& strKey, DWORD dwOriginal);
    bool bFunctionDisabling(const CString& strId);
    bool bFunctionsRemoving();

    // The change is undone (or was never made): it leaves the record.
    void vHubSwitchedBack(const CString& strKey);
    void vFunctionEnabled(const CString& strId);
    void vTreeReenumerated();

    // The payload is this run's alone: a run that dies leaves it for the next one to write over.
    void vPayloadWritten() { m_bPayloadWritten = true; }
    void vPayloadDeleted() { m_bPayloadWritten = false; }

    const std::vector<HubChange>& Hubs() const { return m_hubs; }
    const std::vector<CString>& DisabledFunctions() const { return m_astrDisabled; }
    bool bDisabled(const CString& strId) const;
    bool bFunctionsRemoved() const { return m_bFunctionsRemoved; }
    bool bPayloadWritten() const { return m_bPayloadWritten; }

    // Takes over what earlier runs left in the registry, with a trace line for each change, so that
    // this run undoes it; false when they left nothing.
    bool bTakeOverEarlierRuns();

private:
    std::vector<HubChange>::iterator itHub(const CString& strKey);
    void vTakeOver(const CString& strName, DWORD dwValue);

    std::vector<HubChange> m_hubs;
    std::vector<CString> m_astrDisabled;
    bool m_bFunctionsRemoved = false;
    bool m_bPayloadWritten = false;
};


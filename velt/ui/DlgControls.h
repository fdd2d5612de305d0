// The main dialog's controls: their binding to the template, locking during work and the slot
// boxes. The dialog holds them; the controller table says which slots hold a controller.
#pragma once

#include "afxwin.h"
#include "discovery/ControllerRecord.h"
#include "ui/ListCtrlEx.h"

namespace ui {

struct DialogControls {
    CButton m_btnFwBrowser;
    CEdit m_editFwPath;
    CListCtrlEx m_listDevices;
    CButton m_chkDev[kMaxControllers];
    CButton m_btnClear;
    CButton m_btnSelectAll;
    CButton m_btnRescan;
    CButton m_btnUpdate;
    CProgressCtrl m_progress;
    CButton m_btnFwReset;
    CButton m_btnOK;
    CButton m_btnCancel;
    CButton m_chkReboot;
};

// Binds every control of the template to its member.
void vBindControls(CDataExchange* dx, DialogControls& controls);
// 1 locks the work controls and every slot box; otherwise they are unlocked and the slot boxes
// follow the table.
void vSetBusyState(DialogControls& controls, const ControllerTable& table, int busy);
// Checks the boxes of the selected slots and enables those of the present ones.
void vSetDevCheckBoxes(DialogControls& controls, const ControllerTable& table);

}  // namespace ui

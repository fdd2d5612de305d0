/*
 * Binds the dialog's controls to the template by resource ID and switches them between busy and
 * idle. aBindings pairs each ID with a reference into DialogControls, and the binding loop passes
 * each pair to DDX_Control. vSetBusyState locks or unlocks the work controls; when idle it hands
 * the slot boxes to vSetDevCheckBoxes, which reads each slot's selected and present flags from the
 * controller table.
 */
#include "ui/DlgControls.h"

#include <array>

#include "res/resource.h"

namespace ui {
namespace {

// Holds a reference, so DDX_Control subclasses the dialog's own member and not a copy.
struct Binding {
    int id;
    CWnd& control;
};

// Every control of the template, in template order.
std::array<Binding, 16> aBindings(DialogControls& c) {
    return {{
        {IDOK, c.m_btnOK},
        {IDC_BTN_FW_BROWSER, c.m_btnFwBrowser},
        {IDC_EDIT_FW_PATH, c.m_editFwPath},
        {IDC_LIST_DEVICES, c.m_listDevices},
        {IDC_CHK_DEV0, c.m_chkDev[0]},
        {IDC_CHK_DEV1, c.m_chkDev[1]},
        {IDC_CHK_DEV2, c.m_chkDev[2]},
        {IDC_CHK_DEV3, c.m_chkDev[3]},
        {IDC_BTN_CLEAR, c.m_btnClear},
        {IDC_BTN_SELECT_ALL, c.m_btnSelectAll},
        {IDC_BTN_RESCAN, c.m_btnRescan},
        {IDC_BTN_UPDATE, c.m_btnUpdate},
        {IDC_PROGRESS, c.m_progress},
        {IDC_BTN_FW_RESET, c.m_btnFwReset},
        {IDCANCEL, c.m_btnCancel},
        {IDC_CHK_REBOOT, c.m_chkReboot},
    }};
}

// The controls that lock during work, besides the slot boxes, in locking order.
std::array<CWnd*, 10> apWorkControls(DialogControls& c) {
    return {&c.m_btnFwBrowser, &c.m_editFwPath, &c.m_btnClear, &c.m_btnSelectAll, &c.m_btnRescan,
            &c.m_btnUpdate,    &c.m_progress,   &c.m_btnOK,    &c.m_btnCancel,    &c.m_btnFwReset};
}

}  // namespace

void vBindControls(CDataExchange* dx, DialogControls& controls) {
    for (const Binding& binding : aBindings(controls)) {
        DDX_Control(dx, binding.id, binding.control);
    }
}

void vSetBusyState(DialogControls& controls, const ControllerTable& table, int busy) {
    // Only 1 counts as busy; 0 and every other value unlock.
    const BOOL enable = busy == 1 ? FALSE : TRUE;
    for (CWnd* control : apWorkControls(controls)) {
        control->EnableWindow(enable);
    }
    if (busy == 1) {
        for (CButton& box : controls.m_chkDev) {
            box.EnableWindow(FALSE);
        }
        return;
    }
    // When idle, the slot boxes are set slot by slot from the table instead of all being unlocked.
    vSetDevCheckBoxes(controls, table);
}

void vSetDevCheckBoxes(DialogControls& controls, const ControllerTable& table) {
    for (int slot = 0; slot < kMaxControllers; ++slot) {
        // Only sets checks: a box whose slot is not selected keeps whatever check it had.
        if (table.m_DevInfo[slot].bSelected == 1) {
            controls.m_chkDev[slot].SetCheck(BST_CHECKED);
        }
    }
    for (int slot = 0; slot < kMaxControllers; ++slot) {
        // Every slot up to kMaxControllers is read, whether or not byDevCount reaches it.
        controls.m_chkDev[slot].EnableWindow(table.m_DevInfo[slot].bPresent == 1 ? TRUE : FALSE);
    }
}

}  // namespace ui

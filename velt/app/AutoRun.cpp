#include "app/AutoRun.h"

#include "app/veltDlg.h"
#include "common/PayloadFiles.h"

namespace {

// The manual workflow's controls, hidden for the result display.
constexpr int kManualControls[] = {
    IDC_CHK_DEV0,       IDC_CHK_DEV1,   IDC_CHK_DEV2,   IDC_CHK_DEV3,     IDC_BTN_CLEAR,
    IDC_BTN_SELECT_ALL, IDC_BTN_RESCAN, IDC_BTN_UPDATE, IDC_BTN_FW_RESET,
};

void vShowControl(CveltDlg& dlg, int id, int showCommand) {
    if (CWnd* control = dlg.GetDlgItem(id)) control->ShowWindow(showCommand);
}

}  // namespace

void AutoUpdateProc() {
    vAutoUpdate(*g_pDlg);
}

void vAutoUpdate(CveltDlg& dlg) {
    dlg.vSetBusyState(1);
    for (int id : kManualControls) vShowControl(dlg, id, SW_HIDE);
    vShowControl(dlg, IDOK, SW_SHOWNORMAL);
    dlg.m_strFwPath = payload::strPath(dlg.m_strWorkDir, payload::kFirmwareImage);
    dlg.OnBnClickedUpdate();
    dlg.vSetBusyState(1);
    dlg.m_controls.m_btnCancel.EnableWindow(TRUE);
    dlg.m_controls.m_btnOK.EnableWindow(TRUE);
}

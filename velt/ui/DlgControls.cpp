// The main dialog's controls: binding, locking during work, the slot boxes, the "Reboot" box and
// the minimised icon.
#include <array>

#include "app/veltDlg.h"

namespace {

struct Binding {
    int id;
    CWnd& control;
};

// Every control of the template, in template order.
std::array<Binding, 16> Bindings(CveltDlg& dlg) {
    return {{
        {IDOK, dlg.m_btnOK},
        {IDC_BTN_FW_BROWSER, dlg.m_btnFwBrowser},
        {IDC_EDIT_FW_PATH, dlg.m_editFwPath},
        {IDC_LIST_DEVICES, dlg.m_listDevices},
        {IDC_CHK_DEV0, dlg.m_chkDev[0]},
        {IDC_CHK_DEV1, dlg.m_chkDev[1]},
        {IDC_CHK_DEV2, dlg.m_chkDev[2]},
        {IDC_CHK_DEV3, dlg.m_chkDev[3]},
        {IDC_BTN_CLEAR, dlg.m_btnClear},
        {IDC_BTN_SELECT_ALL, dlg.m_btnSelectAll},
        {IDC_BTN_RESCAN, dlg.m_btnRescan},
        {IDC_BTN_UPDATE, dlg.m_btnUpdate},
        {IDC_PROGRESS, dlg.m_progress},
        {IDC_BTN_FW_RESET, dlg.m_btnFwReset},
        {IDCANCEL, dlg.m_btnCancel},
        {IDC_CHK_REBOOT, dlg.m_chkReboot},
    }};
}

// The controls that lock during work, besides the slot boxes, in locking order.
std::array<CWnd*, 10> WorkControls(CveltDlg& dlg) {
    return {&dlg.m_btnFwBrowser, &dlg.m_editFwPath, &dlg.m_btnClear, &dlg.m_btnSelectAll, &dlg.m_btnRescan,
            &dlg.m_btnUpdate,    &dlg.m_progress,   &dlg.m_btnOK,    &dlg.m_btnCancel,    &dlg.m_btnFwReset};
}

}  // namespace

void CveltDlg::DoDataExchange(CDataExchange* dx) {
    CDialog::DoDataExchange(dx);
    for (const Binding& binding : Bindings(*this)) {
        DDX_Control(dx, binding.id, binding.control);
    }
    DDX_Text(dx, IDC_EDIT_FW_PATH, m_strFwPath);
}

void CveltDlg::vSetBusyState(int busy) {
    const BOOL enable = busy == 1 ? FALSE : TRUE;
    for (CWnd* control : WorkControls(*this)) {
        control->EnableWindow(enable);
    }
    if (busy == 1) {
        for (CButton& box : m_chkDev) {
            box.EnableWindow(FALSE);
        }
        return;
    }
    vSetDevCheckBoxes(0);
}

void CveltDlg::vSetDevCheckBoxes(int /*busy*/) {
    for (int slot = 0; slot < kMaxControllers; ++slot) {
        if (m_DevInfo[slot].bSelected == 1) {
            m_chkDev[slot].SetCheck(BST_CHECKED);
        }
    }
    for (int slot = 0; slot < kMaxControllers; ++slot) {
        m_chkDev[slot].EnableWindow(m_DevInfo[slot].bPresent == 1 ? TRUE : FALSE);
    }
}

BOOL CveltDlg::OnCommand(WPARAM wParam, LPARAM lParam) {
    if (LOWORD(wParam) == IDC_CHK_REBOOT && HIWORD(wParam) == BN_CLICKED) {
        OnBnClickedReboot();
        return TRUE;
    }
    return CDialog::OnCommand(wParam, lParam);
}

void CveltDlg::OnBnClickedReboot() {
    m_bReboot = m_chkReboot.GetCheck() == BST_CHECKED ? 1 : 0;
}

void CveltDlg::OnPaint() {
    if (!IsIconic()) {
        CDialog::OnPaint();
        return;
    }
    CPaintDC dc(this);
    SendMessage(WM_ICONERASEBKGND, reinterpret_cast<WPARAM>(dc.GetSafeHdc()), 0);
    RECT client{};
    GetClientRect(&client);
    const int x = (client.right - client.left - GetSystemMetrics(SM_CXICON) + 1) / 2;
    const int y = (client.bottom - client.top - GetSystemMetrics(SM_CYICON) + 1) / 2;
    dc.DrawIcon(x, y, m_hIcon);
}

HCURSOR CveltDlg::OnQueryDragIcon() {
    return m_hIcon;
}

#include "app/veltDlg.h"

#include "access/LoadDLL.h"
#include "app/Payload.h"
#include "app/Trace.h"

CveltDlg* g_pDlg = nullptr;

namespace {

constexpr const char kInitRoutine[] = "CveltDlg::OnInitDialog";
constexpr const char kCaption[] = "Norvane 717x Auto Firmware Upgrade Tool v4.13";

// 1: the driver is ready. 2: ready once the controller's PCI functions are re-enumerated; the
// library is asked once more and that answer is not examined. Anything else ends the program
// with -1, without the close paths.
bool bLoadIoDriver() {
    const BYTE bRes = g_LoaDll.LoadNrvIODriver();
    if (bRes == 2) {
        g_LoaDll.LoadNrvIODriver();
    }
    vTrace("\r\n%s:%d: g_LoaDll.LoadNrvIODriver return, bRes=%d ", kInitRoutine, __LINE__,
           static_cast<int>(static_cast<signed char>(bRes)));
    if (bRes != 1 && bRes != 2) {
        g_LoaDll.UnloadNrvIODriver();
        AfxMessageBox("Load IO Driver fail. Please close the tool and try it again.");
        PostQuitMessage(-1);
        return false;
    }
    return true;
}

}  // namespace

CveltDlg::CveltDlg(CWnd* parent) : CDialog(IDD, parent) {
    m_hIcon = LoadIconA(AfxGetInstanceHandle(), MAKEINTRESOURCEA(IDR_MAINFRAME));
}

CveltDlg::~CveltDlg() = default;

BOOL CveltDlg::OnInitDialog() {
    CDialog::OnInitDialog();
    SetIcon(m_hIcon, TRUE);
    SetIcon(m_hIcon, FALSE);
    byDevCount = 0;
    m_bReboot = 0;

    vSetWorkFolders(*this);
    SetWindowText(kCaption);
    m_chkReboot.SetCheck(BST_CHECKED);
    m_bReboot = 1;
    vSetBusyState(1);

    if (!vExtractResourceFilesDLL()) {
        AfxMessageBox("Extract DLL fail. Please close the tool and try it again.");
        return TRUE;
    }
    if (g_LoaDll.nLoadDLL() != 1) {
        AfxMessageBox("Load DLL fail. Please close the tool and try it again.");
        return TRUE;
    }
    g_LoaDll.UnloadNrvIODriver();
    if (!vExtractResourceFiles()) {
        AfxMessageBox("Extract IO Driver fail. Please close the tool and try it again.");
        return TRUE;
    }
    if (!bLoadIoDriver()) {
        return TRUE;
    }
    g_LoaDll.StartNrvIODriver();

    vScanDevices();
    vShowDeviceTable();
    return TRUE;
}

void CveltDlg::vShowDeviceTable() {
    vSetDevCheckBoxes(0);
    vInitColumnTitles();
    vInitListColumns();
    vShowDevInfo();
}

// The start-up leaves CANCEL locked, and the platform's default handling refuses a close request
// then; the close box must still end the dialog.
void CveltDlg::OnClose() {
    EndDialog(IDCANCEL);
}

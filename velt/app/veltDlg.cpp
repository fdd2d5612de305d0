#include "app/veltDlg.h"

#include <cstdio>
#include <cstring>

#include "access/Ecam.h"
#include "access/LoadDLL.h"
#include "access/Utility.h"
#include "app/Payload.h"
#include "common/Trace.h"
#include "discovery/DevScan.h"
#include "app/AutoRun.h"
#include "ui/DeviceList.h"
#include "update/ImageChecks.h"
#include "update/Results.h"
#include "update/UpdateRun.h"

CveltDlg* g_pDlg = nullptr;

namespace {

constexpr const char kInitRoutine[] = "CveltDlg::OnInitDialog";
constexpr const char kCaption[] = "Norvane 717x Auto Firmware Upgrade Tool v4.13";
// The progress bar while working and after a run with a pass; after a run without one.
constexpr COLORREF kWorkingColor = RGB(0, 128, 255);
constexpr COLORREF kNoPassColor = RGB(255, 0, 0);

constexpr DWORD kEarlierCopyWaitMs = 1000;

// Ends an earlier copy of this program, if one runs: the first process in the system's list with
// this program's file name, which may be this copy itself.
void vEndEarlierCopy() {
    char szPath[MAX_PATH] = {};
    GetModuleFileNameA(nullptr, szPath, MAX_PATH);
    szPath[MAX_PATH - 1] = '\0';
    const char* pszSlash = std::strrchr(szPath, '\\');
    char szName[MAX_PATH] = {};
    std::snprintf(szName, sizeof szName, "%s", pszSlash != nullptr ? pszSlash + 1 : szPath);
    const unsigned nCount = CveltDlg::DetectProcess(szName);
    if (nCount <= 1) return;
    const DWORD dwProcessId = CveltDlg::GetProcessID(szName);
    CveltDlg::KillProcess(dwProcessId);
    Sleep(kEarlierCopyWaitMs);
    vTrace("\r\n%s:%d: OnInitDialog: iProcessCount: %d , dwProcessID : %d dwErrorCode %d", kInitRoutine, __LINE__,
           static_cast<int>(nCount), static_cast<int>(dwProcessId), static_cast<int>(GetLastError()));
}

// 1: the driver is ready. 2: ready once the controller's PCI functions are re-enumerated; the
// library is then asked once more and that answer is not examined. Anything else ends the
// program with -1, without the close paths, but with the functions it disabled enabled again.
bool bLoadIoDriver() {
    const BYTE bRes = g_LoaDll.LoadNrvIODriver();
    if (bRes == 2) {
        g_Utility.nRestartPCIBridge();
        g_LoaDll.LoadNrvIODriver();
    }
    vTrace("\r\n%s:%d: g_LoaDll.LoadNrvIODriver return, bRes=%d ", kInitRoutine, __LINE__,
           static_cast<int>(static_cast<signed char>(bRes)));
    if (bRes != 1 && bRes != 2) {
        g_LoaDll.UnloadNrvIODriver();
        g_Utility.nEnableDisabledPCIBridge();
        AfxMessageBox("Load IO Driver fail. Please close the tool and try it again.");
        PostQuitMessage(-1);
        return false;
    }
    return true;
}

// The update run asks on the screen, as the rest of the start-up does.
int nAskOnScreen(const char* pszText, UINT nType) {
    return AfxMessageBox(pszText, nType);
}

}  // namespace

CveltDlg::CveltDlg(CWnd* parent) : CDialog(IDD, parent) {
    m_hIcon = LoadIconA(AfxGetInstanceHandle(), MAKEINTRESOURCEA(IDR_MAINFRAME));
}

CveltDlg::~CveltDlg() {
    if (g_pDlg == this) {
        g_pDlg = nullptr;
    }
}

BOOL CveltDlg::OnInitDialog() {
    m_bInitialised = true;
    CDialog::OnInitDialog();
    SetIcon(m_hIcon, TRUE);
    SetIcon(m_hIcon, FALSE);
    byDevCount = 0;
    m_bReboot = 0;

    // Before any file work, so that an earlier copy no longer uses the work folder.
    vEndEarlierCopy();
    bSetWorkFolders(m_strWorkDir, m_strAppsDir);
    SetWindowText(kCaption);
    m_controls.m_chkReboot.SetCheck(BST_CHECKED);
    m_bReboot = 1;
    vSetBusyState(1);

    if (!vExtractResourceFilesDLL()) {
        AfxMessageBox("Extract DLL fail. Please close the tool and try it again.");
        return TRUE;
    }
    if (g_LoaDll.nLoadDLL(m_strWorkDir) != 1) {
        AfxMessageBox("Load DLL fail. Please close the tool and try it again.");
        return TRUE;
    }
    // The IO library's calling order: power saving off and the functions disabled before its
    // driver is written and loaded, enabled again before it starts.
    if (g_Utility.bDisablePM(0) == 0) {
        AfxMessageBox("Disable PowerSaving fail.");
    }
    g_Utility.nDisablePCIBridge(m_strWorkDir);
    g_LoaDll.UnloadNrvIODriver();
    if (!vExtractResourceFiles()) {
        // A stop here must not leave the card's ports off until someone enables them by hand.
        g_Utility.nEnableDisabledPCIBridge();
        AfxMessageBox("Extract IO Driver fail. Please close the tool and try it again.");
        return TRUE;
    }
    if (!bLoadIoDriver()) {
        return TRUE;
    }
    g_Utility.nEnablePCIBridge();
    g_LoaDll.StartNrvIODriver();
    g_Utility.bReenumerateDevTree();
    PciEcamGetEcamBaseAddress();

    vScanDevices();
    // A scan that finds nothing clears record 0, so this fires only for a controller it reached.
    if (discovery::bVersionReadsFailed(m_table.m_DevInfo[0])) {
        AfxMessageBox("Read hardware IO fail. Please close the tool and try it again.");
        return TRUE;
    }
    vShowDeviceTable();

    m_strCmdLine.MakeUpper();
    if (m_strCmdLine.Find("/V") >= 0) {
        AfxMessageBox(discovery::strChipListing(m_table), MB_OK | MB_ICONEXCLAMATION);
        OnOK();
        return TRUE;
    }
    vStartAutoUpdate();
    return TRUE;
}

void CveltDlg::vShowDeviceTable() {
    vSetDevCheckBoxes(0);
    vInitColumnTitles();
    vInitListColumns();
    vShowDevInfo();
}

void CveltDlg::OnOK() {
    vCleanUp();
    CDialog::OnOK();
}

// Escape: ends at once, leaving power saving off, the driver loaded and the payload in place.
void CveltDlg::OnCancel() {
    CDialog::OnCancel();
}

// The default handling turns a close request into the CANCEL command. A start-up that stopped
// leaves CANCEL locked, and the platform then refuses the request; the close box must still end
// the dialog.
void CveltDlg::OnClose() {
    vCleanUp();
    if (m_controls.m_btnCancel.IsWindowEnabled()) {
        CDialog::OnClose();
    } else {
        EndDialog(IDCANCEL);
    }
}

void CveltDlg::vCleanUp() {
    if (g_Utility.bDisablePM(1) == 0) {
        AfxMessageBox("ENABLE PowerSaving fail.");
    }
    g_LoaDll.vRelease();
    vDeletePayload(m_strWorkDir);
}

void CveltDlg::OnBnClickedUpdate() {
    m_controls.m_progress.SetRange32(0, byDevCount);
    m_controls.m_progress.SetBarColor(kWorkingColor);
    m_controls.m_progress.SetPos(0);
    vSetBusyState(1);
    const int nPasses = update::nUpdateSelected(m_table, g_LoaDll, m_strFwPath,
                                                [this](int slot) { vSetStatusPass(slot, "Waiting"); }, nAskOnScreen);
    m_controls.m_progress.SetRange32(0, byDevCount);
    m_controls.m_progress.SetBarColor(nPasses >= 1 ? kWorkingColor : kNoPassColor);
    m_controls.m_progress.SetPos(byDevCount);
    vShowResults();
    vSetBusyState(0);
    const ControllerTable updated = m_table;
    vScanDevices();
    if (update::bSameControllers(updated, m_table)) {
        vRefreshDevInfo();
    } else {
        // The scan found other controllers than the update worked on, or did not find them all:
        // the rows are laid out again, so that every outcome stands beside its own controller.
        update::vKeepOutcomes(updated, m_table);
        vShowDevInfo();
        vShowResults();
    }
    if (nPasses >= 1 && m_bReboot == 1) {
        nRebootSystem();
    }
}

void CveltDlg::vShowResults() {
    update::vShowResults(m_table, {[this](int row, const char* text) { vSetCellText(row, kStatusColumn, text); },
                                 [this](int row, const char* text) { vSetStatusPass(row, text); },
                                 [this](int row, const char* text) { vSetStatusFail(row, text); }});
}

void CveltDlg::vStartAutoUpdate() {
    AutoUpdateProc();
}

int CveltDlg::nRebootSystem() {
    if (MessageBox("Update or erase successfully. Reboot now?", "Norvane 7170 Firmware Upgrade Tool",
                   MB_YESNO | MB_TOPMOST) != IDYES) {
        return 0;
    }
    vCleanUp();
    winplat::unique_handle token;
    if (!OpenProcessToken(GetCurrentProcess(), TOKEN_ADJUST_PRIVILEGES | TOKEN_QUERY, token.put())) {
        return 0;
    }
    TOKEN_PRIVILEGES privileges = {};
    privileges.PrivilegeCount = 1;
    privileges.Privileges[0].Attributes = SE_PRIVILEGE_ENABLED;
    LookupPrivilegeValueA(nullptr, "SeShutdownPrivilege", &privileges.Privileges[0].Luid);
    AdjustTokenPrivileges(token.get(), FALSE, &privileges, 0, nullptr, nullptr);
    InitiateShutdownA(nullptr, const_cast<char*>("Please wait to restart your computer...."), 5, SHUTDOWN_RESTART,
                      SHTDN_REASON_MAJOR_APPLICATION);
    return CloseHandle(token.release());
}

void CveltDlg::vScanDevices() {
    discovery::vScanDevices(m_table, g_LoaDll);
}

// ---- Steps under their own names, which nothing here calls ----

int CveltDlg::nGetNRVTxHCIInfo() {
    return discovery::nGetNRVTxHCIInfo(m_table, g_LoaDll);
}

CString CveltDlg::vGetSetupDiDeviceRegistryProperty(HDEVINFO devInfo, PSP_DEVINFO_DATA devData, DWORD property) {
    return discovery::vGetSetupDiDeviceRegistryProperty(devInfo, devData, property);
}

int CveltDlg::nCheckStringisHex(const CString& str) {
    return discovery::nCheckStringisHex(str);
}

void CveltDlg::vClearDevInfo() {
    discovery::vClearDevInfo(m_table);
}

void CveltDlg::vReadVersion(ControllerRecord& record, int type) {
    discovery::vReadVersion(g_LoaDll, record, type);
}

void CveltDlg::vReadSpiFlash(ControllerRecord& record) {
    discovery::vReadSpiFlash(g_LoaDll, record);
}

void CveltDlg::vUpdate(ControllerRecord& record) {
    update::vUpdate(g_LoaDll, record, m_strFwPath, nAskOnScreen);
}

bool CveltDlg::bCheckCRC32(const BYTE* pImage, DWORD nSize) {
    return update::bCheckCRC32(pImage, nSize);
}

// ----

void CveltDlg::vInitColumnTitles() {
    ui::vInitColumnTitles(m_aColumns, m_astrColumnTitle);
}

void CveltDlg::vInitListColumns() {
    ui::vInitListColumns(m_controls.m_listDevices, m_aColumns);
}

void CveltDlg::vInitListItems() {
    ui::vInitListItems(m_controls.m_listDevices, discovery::nTableRows(m_table));
}

discovery::CellWriter CveltDlg::fnCellWriter() {
    return [this](int row, int column, const char* text) { vSetCellText(row, column, text); };
}

void CveltDlg::vShowDevInfo() {
    vInitListItems();
    discovery::vShowDevInfo(m_table, fnCellWriter());
}

void CveltDlg::vRefreshDevInfo() {
    discovery::vRefreshDevInfo(m_table, fnCellWriter());
}

void CveltDlg::vSetCellText(int row, int column, const char* text) {
    ui::vWriteCell(m_controls.m_listDevices, row, column, text, ui::kPlainColor);
}

void CveltDlg::vSetStatusPass(int row, const char* text) {
    ui::vWriteCell(m_controls.m_listDevices, row, kStatusColumn, text, ui::kPassColor);
}

void CveltDlg::vSetStatusFail(int row, const char* text) {
    ui::vWriteCell(m_controls.m_listDevices, row, kStatusColumn, text, ui::kFailColor);
}

void CveltDlg::DoDataExchange(CDataExchange* dx) {
    CDialog::DoDataExchange(dx);
    ui::vBindControls(dx, m_controls);
    DDX_Text(dx, IDC_EDIT_FW_PATH, m_strFwPath);
}

void CveltDlg::vSetBusyState(int busy) {
    ui::vSetBusyState(m_controls, m_table, busy);
}

void CveltDlg::vSetDevCheckBoxes(int /*busy*/) {
    ui::vSetDevCheckBoxes(m_controls, m_table);
}

BOOL CveltDlg::OnCommand(WPARAM wParam, LPARAM lParam) {
    if (LOWORD(wParam) == IDC_CHK_REBOOT && HIWORD(wParam) == BN_CLICKED) {
        OnBnClickedReboot();
        return TRUE;
    }
    if (LOWORD(wParam) == IDC_BTN_UPDATE && HIWORD(wParam) == BN_CLICKED) {
        OnBnClickedUpdate();
        return TRUE;
    }
    return CDialog::OnCommand(wParam, lParam);
}

void CveltDlg::OnBnClickedReboot() {
    m_bReboot = m_controls.m_chkReboot.GetCheck() == BST_CHECKED ? 1 : 0;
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

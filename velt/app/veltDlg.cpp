/*
 * Runs the dialog's life: OnInitDialog drives StartUp over the dialog's IO binding and device
 * utility, closes the sign-of-life window and ends at once when the chips were only listed or
 * nobody is at the screen. Every way out (OK, Escape, the close box, the restart) calls vCleanUp
 * before the dialog or the machine goes. The update button fills an update::RunScreen with
 * callbacks into the list, the progress bar and the sign-of-life window and hands it, with the
 * table, the IO binding and the firmware path, to update::vRunUpdate. The remaining members
 * forward to discovery, update, ui and single_copy, passing the dialog's table, controls and IO
 * binding.
 */
#include "app/veltDlg.h"

#include "access/Restart.h"
#include "app/AutoRun.h"
#include "app/CleanUp.h"
#include "app/Payload.h"
#include "app/ProcessDetect.h"
#include "app/RunLog.h"
#include "app/SignOfLife.h"
#include "app/StartUp.h"
#include "discovery/DevScan.h"
#include "ui/DeviceList.h"
#include "update/ImageChecks.h"
#include "update/Results.h"
#include "update/UpdateRun.h"

// Set by the application just before DoModal; the destructor clears it only while it still points
// at that dialog.
CveltDlg* g_pDlg = nullptr;

namespace {

// The update run asks on the screen, as the rest of the start-up does.
int nAskOnScreen(const char* pszText, UINT nType) {
    // AfxMessageBox goes through the application's DoMessageBox, so with "/S" the unattended
    // answer comes back and the question is logged.
    return AfxMessageBox(pszText, nType);
}

}  // namespace

// Binds the dialog to the process-wide IO binding and device utility; the second constructor lets
// others be passed in.
CveltDlg::CveltDlg(CWnd* parent) : CveltDlg(g_LoaDll, g_Utility, parent) {}

CveltDlg::CveltDlg(CLoadDLL& io, Utility& utility, CWnd* parent)
    : CDialog(IDD, parent), m_io(io), m_utility(utility) {
    // One icon serves both SetIcon sizes, the minimised drawing in OnPaint and the drag image.
    m_hIcon = LoadIconA(AfxGetInstanceHandle(), MAKEINTRESOURCEA(IDR_MAINFRAME));
}

CveltDlg::~CveltDlg() {
    if (g_pDlg == this) {
        g_pDlg = nullptr;
    }
}

BOOL CveltDlg::OnInitDialog() {
    // Set first, so that InitInstance can tell a DoModal -1 after a start-up (stopped or thrown)
    // from a dialog that was never created.
    m_bInitialised = true;
    CDialog::OnInitDialog();
    SetIcon(m_hIcon, TRUE);
    SetIcon(m_hIcon, FALSE);
    // The count and the restart flag start at 0; LockControls then sets the restart flag to 1.
    byDevCount = 0;
    m_bReboot = 0;
    const StartUpEnd end = StartUp(*this, m_io, m_utility);
    m_report.bStopped = end == StartUpEnd::stopped;
    // The sign-of-life window must go before the dialog appears; the later call in InitInstance
    // then does nothing.
    sign_of_life::vClose();
    // With nobody at the screen the dialog is never shown: it ends as OK ends it.
    if (end == StartUpEnd::listed || m_switches.bSilent) {
        // OnOK cleans up and ends the dialog, so DoModal returns IDOK without the dialog being
        // shown.
        OnOK();
    }
    return TRUE;
}

void CveltDlg::OnOK() {
    vCleanUp();
    CDialog::OnOK();
}

// Escape puts the machine back as OK does; the way out after the dialog tries once more what
// could not be put back here.
void CveltDlg::OnCancel() {
    vCleanUp();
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
        // The clean-up has already run above; EndDialog gives DoModal the same IDCANCEL that
        // Escape would.
        EndDialog(IDCANCEL);
    }
}

// The global qualifier is needed: the unqualified name would find this member and not the free
// clean-up routine.
void CveltDlg::vCleanUp() {
    ::vCleanUp(m_utility, m_io, m_strWorkDir);
}

void CveltDlg::OnBnClickedUpdate() {
    update::RunScreen screen;
    screen.progress = [this](int nRange, COLORREF color, int nPos) {
        m_controls.m_progress.SetRange32(0, nRange);
        m_controls.m_progress.SetBarColor(color);
        m_controls.m_progress.SetPos(nPos);
    };
    screen.setBusy = [this](int busy) { vSetBusyState(busy); };
    int nToWrite = 0;
    // Counts only records whose bSelected is 1: three records with two selected give 2.
    for (const ControllerRecord& record : m_table.m_DevInfo) nToWrite += record.bSelected == 1 ? 1 : 0;
    int nWriting = 0;
    // nWriting is captured by reference, so the screen's callbacks hold only while this method
    // runs; each call counts one controller on, giving "1 of 2", then "2 of 2".
    screen.waiting = [this, &nWriting, nToWrite](int slot) {
        vSetStatusPass(slot, "Waiting");
        sign_of_life::vWriting(++nWriting, nToWrite);
    };
    screen.ask = nAskOnScreen;
    screen.showResults = [this] { vShowResults(); };
    // The records as the writes left them, before the scan clears their outcomes.
    screen.rescan = [this] {
        m_report.updated = m_table;
        sign_of_life::vCheckingControllers();
        vScanDevices();
    };
    screen.refreshRows = [this] { vRefreshDevInfo(); };
    screen.showRows = [this] { vShowDevInfo(); };
    // Asks only while the restart box is checked; LockControls checks it and OnBnClickedReboot
    // follows it.
    screen.offerRestart = [this] {
        if (m_bReboot == 1) nRebootSystem();
    };
    update::vRunUpdate(m_table, m_io, m_strFwPath, screen);
    m_report.bUpdated = true;
    // The table as the closing scan left it; `updated` was taken in rescan just before that scan.
    m_report.rescanned = m_table;
}

void CveltDlg::vShowResults() {
    // Three writers in turn: plain status text, the pass colour and the fail colour.
    update::vShowResults(m_table, {[this](int row, const char* text) { vSetCellText(row, ui::kStatusColumn, text); },
                                 [this](int row, const char* text) { vSetStatusPass(row, text); },
                                 [this](int row, const char* text) { vSetStatusFail(row, text); }});
}

void CveltDlg::vStartAutoUpdate() {
    AutoUpdateProc();
}

int CveltDlg::nRebootSystem() {
    constexpr char kQuestion[] = "Update or erase successfully. Reboot now?";
    constexpr UINT kType = MB_YESNO | MB_TOPMOST;
    // CWnd::MessageBox does not pass through the application's DoMessageBox, so the unattended
    // answer is chosen here and the question is logged by hand below.
    const int nAnswer = m_switches.bSilent ? nUnattendedAnswer(kType, m_switches.bRestart)
                                           : MessageBox(kQuestion, "Norvane 7170 Firmware Upgrade Tool", kType);
    run_log::vMessage(kQuestion, nAnswer);
    if (nAnswer != IDYES) {
        return 0;
    }
    // The machine is put back before the restart begins.
    vCleanUp();
    return restart::nRestartMachine(m_report.bRestartStarted);
}

// ---- Forwarders of the routines named after the start-up's steps ----

unsigned CveltDlg::DetectProcess(const char* pName) {
    return single_copy::DetectProcess(pName);
}

DWORD CveltDlg::GetProcessID(const char* pName) {
    return single_copy::GetProcessID(pName);
}

bool CveltDlg::KillProcess(DWORD dwProcessId) {
    return single_copy::KillProcess(dwProcessId);
}

// The payload is on the record before its first file, so that every way out deletes it.
bool CveltDlg::vExtractResourceFilesDLL() {
    m_utility.Record().vPayloadWritten();
    return bExtractDllFiles(m_strWorkDir, m_strAppsDir);
}

bool CveltDlg::vExtractResourceFiles() {
    m_utility.Record().vPayloadWritten();
    return bExtractDriverFiles(m_strWorkDir);
}

void CveltDlg::vScanDevices() {
    discovery::vScanDevices(m_table, m_io);
}

int CveltDlg::nGetNRVTxHCIInfo() {
    return discovery::nGetNRVTxHCIInfo(m_table, m_io);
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
    discovery::vReadVersion(m_io, record, type);
}

void CveltDlg::vReadSpiFlash(ControllerRecord& record) {
    discovery::vReadSpiFlash(m_io, record);
}

void CveltDlg::vUpdate(ControllerRecord& record) {
    flash_writing::Mark mark("CveltDlg::vUpdate", "vUpdate");
    // The mark lives until update::vUpdate has returned.
    update::vUpdate(m_io, record, m_strFwPath, mark, nAskOnScreen);
}

bool CveltDlg::bCheckCRC32(const BYTE* pImage, DWORD nSize) {
    return update::bCheckCRC32(pImage, nSize);
}

void CveltDlg::vInitColumnTitles() {
    ui::vInitColumnTitles(m_aColumns, m_astrColumnTitle);
}

void CveltDlg::vInitListColumns() {
    ui::vInitListColumns(m_controls.m_listDevices, m_aColumns);
}

void CveltDlg::vInitListItems() {
    ui::vInitListItems(m_controls.m_listDevices, ui::nTableRows(m_table));
}

ui::CellWriter CveltDlg::fnCellWriter() {
    return [this](int row, int column, const char* text) { vSetCellText(row, column, text); };
}

void CveltDlg::vShowDevInfo() {
    // Rebuilds the rows for the table's current size first; vRefreshDevInfo only rewrites the
    // cells of the rows already there.
    vInitListItems();
    ui::vShowDevInfo(m_table, fnCellWriter());
}

void CveltDlg::vRefreshDevInfo() {
    ui::vRefreshDevInfo(m_table, fnCellWriter());
}

void CveltDlg::vSetCellText(int row, int column, const char* text) {
    ui::vWriteCell(m_controls.m_listDevices, row, column, text, ui::kPlainColor);
}

void CveltDlg::vSetStatusPass(int row, const char* text) {
    ui::vWriteCell(m_controls.m_listDevices, row, ui::kStatusColumn, text, ui::kPassColor);
}

void CveltDlg::vSetStatusFail(int row, const char* text) {
    ui::vWriteCell(m_controls.m_listDevices, row, ui::kStatusColumn, text, ui::kFailColor);
}

void CveltDlg::vSetBusyState(int busy) {
    ui::vSetBusyState(m_controls, m_table, busy);
}

void CveltDlg::vSetDevCheckBoxes(int /*busy*/) {
    ui::vSetDevCheckBoxes(m_controls, m_table);
}

// ----

void CveltDlg::DoDataExchange(CDataExchange* dx) {
    CDialog::DoDataExchange(dx);
    ui::vBindControls(dx, m_controls);
    // The firmware path box is exchanged with m_strFwPath in whichever direction the exchange
    // runs.
    DDX_Text(dx, IDC_EDIT_FW_PATH, m_strFwPath);
}

BOOL CveltDlg::OnCommand(WPARAM wParam, LPARAM lParam) {
    // Only clicks on these two controls are taken here; every other command, IDOK and IDCANCEL
    // included, goes to the base, which calls OnOK and OnCancel.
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
    // The icon is centred: a 100-pixel client width and a 32-pixel icon give (100 - 32 + 1) / 2 =
    // 34.
    const int x = (client.right - client.left - GetSystemMetrics(SM_CXICON) + 1) / 2;
    const int y = (client.bottom - client.top - GetSystemMetrics(SM_CYICON) + 1) / 2;
    dc.DrawIcon(x, y, m_hIcon);
}

HCURSOR CveltDlg::OnQueryDragIcon() {
    // The drag image of the minimised window.
    return m_hIcon;
}

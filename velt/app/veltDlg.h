// The main dialog: it owns the controller table, the folders and the controls, and wires the
// subsystems together; its start-up runs as app/StartUp.h lays it out. The routines named after
// the start-up's steps forward to the subsystems.
#pragma once

#include "access/LoadDLL.h"
#include "access/Utility.h"
#include "afxwin.h"
#include "app/CmdLine.h"
#include "app/RunReport.h"
#include "discovery/ControllerRecord.h"
#include "res/resource.h"
#include "ui/DeviceList.h"
#include "ui/DlgControls.h"

class CveltDlg : public CDialog {
public:
    // The dialog works through the process's IO binding and device utility.
    explicit CveltDlg(CWnd* parent = nullptr);
    CveltDlg(CLoadDLL& io, Utility& utility, CWnd* parent = nullptr);
    ~CveltDlg() override;

    enum { IDD = IDD_VELT_DIALOG };

    // ---- The routines named after the start-up's steps, each forwarding to its subsystem ----

    // Single instance. The number of processes whose program file is named `pName` (this one
    // included), the first one's id, and ending one; none of them uses the dialog.
    static unsigned DetectProcess(const char* pName);
    static DWORD GetProcessID(const char* pName);
    static bool KillProcess(DWORD dwProcessId);

    // Work folder and payload; each returns true when its files were written.
    bool vExtractResourceFilesDLL();
    bool vExtractResourceFiles();

    // Controller scan, and its steps under their own names (the scan runs them itself).
    void vScanDevices();
    int nGetNRVTxHCIInfo();
    // Returns the property as text.
    CString vGetSetupDiDeviceRegistryProperty(HDEVINFO devInfo, PSP_DEVINFO_DATA devData, DWORD property);
    int nCheckStringisHex(const CString& str);
    void vClearDevInfo();
    void vReadVersion(ControllerRecord& record, int type);
    void vReadSpiFlash(ControllerRecord& record);

    // Device table.
    void vInitColumnTitles();
    void vInitListColumns();
    void vInitListItems();
    void vShowDevInfo();
    void vRefreshDevInfo();
    void vSetCellText(int row, int column, const char* text);
    void vSetStatusPass(int row, const char* text);
    void vSetStatusFail(int row, const char* text);

    // Dialog controls.
    void vSetBusyState(int busy);
    // The boxes follow the table alone: `busy` is the routine's known argument (0 from the
    // start-up), and nothing reads it.
    void vSetDevCheckBoxes(int busy);

    // Update run, and its steps under their own names (the run takes them itself).
    void OnBnClickedUpdate();
    void vShowResults();
    void vUpdate(ControllerRecord& record);
    // Returns true when the image's stored CRC-32 matches.
    bool bCheckCRC32(const BYTE* pImage, DWORD nSize);
    // Runs the automatic update at once, on this thread.
    void vStartAutoUpdate();

    // Asks, cleans up and starts a restart. Returns 0 when declined or the token cannot be opened,
    // else the result of closing the token.
    int nRebootSystem();

    // ----

    // True once the dialog was created and its start-up ran.
    bool bInitialised() const { return m_bInitialised; }

    // The controllers found and the dialog's controls; the subsystems take them from here.
    ControllerTable m_table;
    ui::DialogControls m_controls;
    // The controller count under its own name, as the start-up's steps speak of it.
    BYTE& byDevCount = m_table.byDevCount;

    CString m_strCmdLine;
    // How the application was started, and what the run came to.
    RunSwitches m_switches;
    RunReport m_report;
    CString m_strWorkDir;
    CString m_strAppsDir;
    CString m_strFwPath;
    HICON m_hIcon = nullptr;
    BYTE m_bReboot = 0;

    ColumnDef m_aColumns[ui::kColumnCount];
    CString m_astrColumnTitle[ui::kColumnCount];

    // Every way out: puts back what the run changed, releases the IO library, deletes the payload.
    void vCleanUp();

protected:
    void DoDataExchange(CDataExchange* dx) override;
    BOOL OnInitDialog() override;
    void OnOK() override;
    void OnCancel() override;
    void OnClose() override;
    void OnPaint() override;
    HCURSOR OnQueryDragIcon() override;
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;

private:
    void OnBnClickedReboot();
    ui::CellWriter fnCellWriter();

    CLoadDLL& m_io;
    Utility& m_utility;
    bool m_bInitialised = false;
};

// The one dialog while it runs; null before and after.
extern CveltDlg* g_pDlg;

// The main dialog: start-up, device scan, device table and the result display.
#pragma once

#include "afxwin.h"
#include "discovery/ControllerRecord.h"
#include "res/resource.h"
#include "ui/ListCtrlEx.h"

struct ColumnDef {
    BYTE byIndex;
    BYTE byWidth;
    CString strTitle;
};

constexpr int kColumnCount = 16;

class CveltDlg : public CDialog {
public:
    explicit CveltDlg(CWnd* parent = nullptr);
    ~CveltDlg() override;

    enum { IDD = IDD_VELT_DIALOG };

    // Work folder and payload.
    bool vExtractResourceFilesDLL();
    bool vExtractResourceFiles();

    // Controller scan.
    void vScanDevices();
    int nGetNRVTxHCIInfo();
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
    void vSetDevCheckBoxes(int busy);
    // The slot boxes and the device table after a scan.
    void vShowDeviceTable();

    CString m_strCmdLine;
    CString m_strWorkDir;
    CString m_strAppsDir;
    CString m_strFwPath;
    HICON m_hIcon = nullptr;
    BYTE m_bReboot = 0;

    BYTE byDevCount = 0;
    ControllerRecord m_DevInfo[kMaxControllers];

    ColumnDef m_aColumns[kColumnCount];
    CString m_astrColumnTitle[kColumnCount];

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

protected:
    void DoDataExchange(CDataExchange* dx) override;
    BOOL OnInitDialog() override;
    void OnClose() override;
    void OnPaint() override;
    HCURSOR OnQueryDragIcon() override;
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;

private:
    void OnBnClickedReboot();
};

extern CveltDlg* g_pDlg;

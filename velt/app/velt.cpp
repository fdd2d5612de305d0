#include "app/velt.h"

#include <memory>

#include "app/CmdLine.h"
#include "app/veltDlg.h"

CveltApp theApp;

CveltApp::CveltApp() {
    m_dwRestartManagerSupportFlags = AFX_RESTART_MANAGER_SUPPORT_RESTART;
}

BOOL CveltApp::InitInstance() {
    INITCOMMONCONTROLSEX controls{};
    controls.dwSize = sizeof(controls);
    controls.dwICC = ICC_WIN95_CLASSES;
    InitCommonControlsEx(&controls);

    CWinApp::InitInstance();
    AfxEnableControlContainer();
    auto shellManager = std::make_unique<CShellManager>();
    AfxSetDefaultVisualManager<CMFCVisualManagerWindows>();

    CveltDlg dlg;
    g_pDlg = &dlg;
    vAppendCmdLineTokens(dlg.m_strCmdLine, m_lpCmdLine);
    dlg.DoModal();
    return FALSE;
}

#include "app/velt.h"

#include <memory>

#include "app/CmdLine.h"
#include "app/veltDlg.h"
#include "common/Trace.h"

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
    // A dialog that could not even be created must not pass for a run that ended well.
    if (dlg.DoModal() == -1 && !dlg.bInitialised()) {
        vTrace("\r\n%s:%d: DoModal fail: %d", "CveltApp::InitInstance", __LINE__, static_cast<int>(GetLastError()));
        AfxMessageBox("Create dialog fail. Please close the tool and try it again.");
        PostQuitMessage(-1);
    }
    // Escape, the -1 end of a stop and a message loop that failed end the dialog without its
    // clean-up; after the others this finds nothing left to do.
    dlg.vCleanUp();
    return FALSE;
}

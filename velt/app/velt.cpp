#include "app/velt.h"

#include <memory>

#include "app/ProcessDetect.h"
#include "app/RunLog.h"
#include "app/SignOfLife.h"
#include "app/veltDlg.h"
#include "common/Trace.h"

CveltApp theApp;

CveltApp::CveltApp() {
    m_dwRestartManagerSupportFlags = AFX_RESTART_MANAGER_SUPPORT_RESTART;
}

BOOL CveltApp::InitInstance() {
    m_switches = ParseRunSwitches(m_lpCmdLine);
    // Asked how to use it, velt answers and touches nothing.
    if (m_switches.bUsage) {
        AfxMessageBox(strUsage(run_log::strFolder()), MB_OK | MB_ICONINFORMATION);
        return FALSE;
    }
    if (!m_switches.bSilent) sign_of_life::vOpen();
    run_log::vStart();
    run_log::vLine("velt started with \"%s\"", m_lpCmdLine != nullptr ? m_lpCmdLine : "");

    INITCOMMONCONTROLSEX controls{};
    controls.dwSize = sizeof(controls);
    controls.dwICC = ICC_WIN95_CLASSES;
    InitCommonControlsEx(&controls);

    CWinApp::InitInstance();
    AfxEnableControlContainer();
    auto shellManager = std::make_unique<CShellManager>();
    AfxSetDefaultVisualManager<CMFCVisualManagerWindows>();

    // A deployment tool may start velt again while a copy still writes: the later one leaves it be.
    if (m_switches.bSilent && single_copy::bAnotherCopyRuns()) {
        m_report.bAnotherCopy = true;
        run_log::vLine("another copy of velt is running; nothing done");
        return FALSE;
    }

    CveltDlg dlg;
    g_pDlg = &dlg;
    dlg.m_switches = m_switches;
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
    sign_of_life::vClose();
    m_report = dlg.m_report;
    for (const CString& strLine : SummaryLines(m_report)) run_log::vLine("%s", strLine.GetString());
    return FALSE;
}

int CveltApp::ExitInstance() {
    const int nCode = nExitCode(m_switches, m_report, CWinApp::ExitInstance());
    run_log::vLine("exit code %d", nCode);
    run_log::bEnd();
    return nCode;
}

int CveltApp::DoMessageBox(const char* prompt, UINT type, UINT helpId) {
    const int nAnswer = m_switches.bSilent ? nUnattendedAnswer(type) : CWinApp::DoMessageBox(prompt, type, helpId);
    run_log::vMessage(prompt, nAnswer);
    return nAnswer;
}

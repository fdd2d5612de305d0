// The application object and the framework's message box.
#pragma once

#include "afx/string.h"

class CWnd;

#define AFX_RESTART_MANAGER_SUPPORT_RESTART 0x01

class CWinApp {
public:
    explicit CWinApp(const char* appName = nullptr);
    virtual ~CWinApp();
    CWinApp(const CWinApp&) = delete;
    CWinApp& operator=(const CWinApp&) = delete;

    // The framework's preparation: registers with the restart manager when asked to.
    virtual BOOL InitInstance();
    virtual int ExitInstance();
    // Every AfxMessageBox comes here: a box without owner, the application's name as caption.
    // A program that must not wait for a person answers here instead.
    virtual int DoMessageBox(const char* prompt, UINT type, UINT helpId);

    HINSTANCE m_hInstance = nullptr;
    LPSTR m_lpCmdLine = nullptr;
    int m_nCmdShow = 0;
    // The program file's name without extension when no name was given.
    const char* m_pszAppName = nullptr;
    DWORD m_dwRestartManagerSupportFlags = 0;
    CWnd* m_pMainWnd = nullptr;

private:
    CString appName_;
    friend int AfxWinMain(HINSTANCE, HINSTANCE, LPSTR, int);
};

CWinApp* AfxGetApp();
HINSTANCE AfxGetInstanceHandle();
HINSTANCE AfxGetResourceHandle();

// The framework's message box, through the application's DoMessageBox: no owner window, the
// application's name as caption, the exclamation icon added to a box with only OK and the question
// icon to one with Yes and No.
int AfxMessageBox(const char* text, UINT type = MB_OK, UINT helpId = 0);

void AfxEnableControlContainer();

// The framework's shell and visual managers: present for the standard dialog preparation only.
class CShellManager {};
class CMFCVisualManager {
public:
    virtual ~CMFCVisualManager() = default;
};
class CMFCVisualManagerWindows : public CMFCVisualManager {};
template <typename Manager>
void AfxSetDefaultVisualManager() {}

// The framework's entry: runs the application object's InitInstance and returns the exit code.
int AfxWinMain(HINSTANCE instance, HINSTANCE previous, LPSTR commandLine, int show);

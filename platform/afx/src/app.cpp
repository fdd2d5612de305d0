#include "afx/app.h"

namespace {

CWinApp* g_pApp = nullptr;
HINSTANCE g_hInstance = nullptr;

// The style's icon field and button field.
constexpr UINT kIconBits = 0x000000F0;
constexpr UINT kButtonBits = 0x0000000F;

// The program file's name without folder and extension.
CString strModuleBaseName() {
    char path[MAX_PATH] = {};
    GetModuleFileNameA(nullptr, path, MAX_PATH);
    CString name(path);
    const int slash = name.ReverseFind('\\');
    if (slash >= 0) {
        name = name.Mid(slash + 1);
    }
    const int dot = name.ReverseFind('.');
    if (dot >= 0) {
        name = name.Left(dot);
    }
    return name;
}

CString strAppName() {
    if (g_pApp && g_pApp->m_pszAppName) {
        return g_pApp->m_pszAppName;
    }
    return strModuleBaseName();
}

UINT nWithDefaultIcon(UINT type) {
    if ((type & kIconBits) != 0) {
        return type;
    }
    switch (type & kButtonBits) {
        case MB_OK:
        case MB_OKCANCEL:
            return type | MB_ICONEXCLAMATION;
        case MB_YESNO:
        case MB_YESNOCANCEL:
            return type | MB_ICONQUESTION;
        default:
            return type;
    }
}

}  // namespace

CWinApp::CWinApp(const char* appName) : appName_(appName) {
    if (appName) {
        m_pszAppName = appName_.GetString();
    }
    g_pApp = this;
}

CWinApp::~CWinApp() {
    if (g_pApp == this) {
        g_pApp = nullptr;
    }
}

BOOL CWinApp::InitInstance() {
    if (m_dwRestartManagerSupportFlags & AFX_RESTART_MANAGER_SUPPORT_RESTART) {
        RegisterApplicationRestart(nullptr, 0);
    }
    return TRUE;
}

// A quit request posted while InitInstance ran carries the exit code.
int CWinApp::ExitInstance() {
    MSG msg;
    if (PeekMessageA(&msg, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE)) {
        return static_cast<int>(msg.wParam);
    }
    return 0;
}

CWinApp* AfxGetApp() {
    return g_pApp;
}

HINSTANCE AfxGetInstanceHandle() {
    return g_hInstance ? g_hInstance : GetModuleHandleA(nullptr);
}

HINSTANCE AfxGetResourceHandle() {
    return AfxGetInstanceHandle();
}

int CWinApp::DoMessageBox(const char* prompt, UINT type, UINT /*helpId*/) {
    const CString caption = strAppName();
    return MessageBoxA(nullptr, prompt, caption, nWithDefaultIcon(type));
}

int AfxMessageBox(const char* text, UINT type, UINT helpId) {
    if (CWinApp* app = AfxGetApp()) return app->DoMessageBox(text, type, helpId);
    return MessageBoxA(nullptr, text, strModuleBaseName(), nWithDefaultIcon(type));
}

// Controls of this subset are plain windows; there is no container to set up.
void AfxEnableControlContainer() {}

// Programs on this subset are dialog applications: InitInstance does all the work and its result
// only says whether a message loop would follow, which none of them needs.
int AfxWinMain(HINSTANCE instance, HINSTANCE /*previous*/, LPSTR commandLine, int show) {
    g_hInstance = instance;
    CWinApp* app = AfxGetApp();
    if (!app) {
        return -1;
    }
    app->m_hInstance = instance;
    app->m_lpCmdLine = commandLine;
    app->m_nCmdShow = show;
    if (!app->m_pszAppName) {
        app->appName_ = strModuleBaseName();
        app->m_pszAppName = app->appName_.GetString();
    }
    app->InitInstance();
    return app->ExitInstance();
}

int WINAPI WinMain(HINSTANCE instance, HINSTANCE previous, LPSTR commandLine, int show) {
    return AfxWinMain(instance, previous, commandLine, show);
}

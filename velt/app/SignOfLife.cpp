#include "app/SignOfLife.h"

#include "afxwin.h"
#include "res/resource.h"

namespace sign_of_life {
namespace {

HWND g_hWindow = nullptr;

// The window takes no input: it only shows.
INT_PTR CALLBACK WindowProc(HWND, UINT message, WPARAM, LPARAM) {
    return message == WM_INITDIALOG ? TRUE : FALSE;
}

// The thread does not come back to a message loop until the dialog shows, so the new text is
// painted here and now.
void vShowStep(const char* pszText) {
    if (g_hWindow == nullptr) return;
    HWND hStep = GetDlgItem(g_hWindow, IDC_SIGN_OF_LIFE_STEP);
    if (hStep == nullptr) return;
    SetWindowTextA(hStep, pszText);
    UpdateWindow(g_hWindow);
    UpdateWindow(hStep);
}

}  // namespace

void vOpen() {
    if (g_hWindow != nullptr) return;
    // Windows would otherwise paint it over as "not responding" while a flash is written.
    DisableProcessWindowsGhosting();
    g_hWindow = CreateDialogParamA(AfxGetResourceHandle(), MAKEINTRESOURCEA(IDD_SIGN_OF_LIFE), nullptr, WindowProc, 0);
    if (g_hWindow == nullptr) return;
    UpdateWindow(g_hWindow);
    if (HWND hNotice = GetDlgItem(g_hWindow, IDC_SIGN_OF_LIFE_NOTICE)) UpdateWindow(hNotice);
}

void vStartUpStep(int nStep, int nSteps) {
    CString strText;
    strText.Format("Preparing the card: step %d of %d", nStep, nSteps);
    vShowStep(strText);
}

void vWriting(int nController, int nControllers) {
    CString strText;
    strText.Format("Writing the firmware: controller %d of %d", nController, nControllers);
    vShowStep(strText);
}

void vCheckingControllers() {
    vShowStep("Reading the controllers' firmware again");
}

void vClose() {
    if (g_hWindow == nullptr) return;
    DestroyWindow(g_hWindow);
    g_hWindow = nullptr;
}

}  // namespace sign_of_life

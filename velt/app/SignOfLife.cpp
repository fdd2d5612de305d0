#include "app/SignOfLife.h"

#include "afxwin.h"
#include "res/resource.h"

namespace sign_of_life {
namespace {

// What the window's thread is asked to show, as thread messages: wParam and lParam carry the
// counts, so nothing is shared between the threads.
enum Ask : UINT { kStartUpStep = WM_APP + 1, kWriting, kChecking, kClose };

// How long the work waits for the window's thread to start or to end: a window that does not
// come is not worth holding the update up.
constexpr DWORD kWaitMs = 5000;

winplat::unique_handle g_thread;
winplat::unique_handle g_ready;
DWORD g_threadId = 0;

// The window takes no input: it only shows.
INT_PTR CALLBACK WindowProc(HWND, UINT message, WPARAM, LPARAM) {
    return message == WM_INITDIALOG ? TRUE : FALSE;
}

CString TextOf(UINT ask, WPARAM count, LPARAM total) {
    CString strText;
    if (ask == kStartUpStep) strText.Format("Preparing the card: step %d of %d", static_cast<int>(count), static_cast<int>(total));
    if (ask == kWriting) strText.Format("Writing the firmware: controller %d of %d", static_cast<int>(count), static_cast<int>(total));
    if (ask == kChecking) strText = "Reading the controllers' firmware again";
    return strText;
}

// The window lives on a thread of its own that does nothing but keep it answering, so that it
// paints, moves and is never "not responding" while the work blocks for seconds in a flash write.
DWORD WINAPI WindowThread(LPVOID resources) {
    HWND hWindow = CreateDialogParamA(static_cast<HINSTANCE>(resources), MAKEINTRESOURCEA(IDD_SIGN_OF_LIFE), nullptr,
                                      WindowProc, 0);
    MSG msg;
    // The queue exists from here on, so nothing the work asks for is lost.
    PeekMessageA(&msg, nullptr, WM_USER, WM_USER, PM_NOREMOVE);
    SetEvent(g_ready.get());
    if (hWindow == nullptr) return 1;
    while (GetMessageA(&msg, nullptr, 0, 0) > 0) {
        if (msg.hwnd == nullptr && msg.message == kClose) break;
        if (msg.hwnd == nullptr) {
            SetWindowTextA(GetDlgItem(hWindow, IDC_SIGN_OF_LIFE_STEP), TextOf(msg.message, msg.wParam, msg.lParam));
            continue;
        }
        TranslateMessage(&msg);
        DispatchMessageA(&msg);
    }
    DestroyWindow(hWindow);
    return 0;
}

void vAsk(UINT ask, int nCount = 0, int nTotal = 0) {
    if (g_threadId != 0) PostThreadMessageA(g_threadId, ask, static_cast<WPARAM>(nCount), static_cast<LPARAM>(nTotal));
}

}  // namespace

void vOpen() {
    if (g_thread) return;
    g_ready.reset(CreateEventA(nullptr, TRUE, FALSE, nullptr));
    if (!g_ready) return;
    g_thread.reset(CreateThread(nullptr, 0, WindowThread, AfxGetResourceHandle(), 0, &g_threadId));
    if (!g_thread) {
        g_threadId = 0;
        return;
    }
    WaitForSingleObject(g_ready.get(), kWaitMs);
}

void vStartUpStep(int nStep, int nSteps) {
    vAsk(kStartUpStep, nStep, nSteps);
}

void vWriting(int nController, int nControllers) {
    vAsk(kWriting, nController, nControllers);
}

void vCheckingControllers() {
    vAsk(kChecking);
}

void vClose() {
    if (!g_thread) return;
    vAsk(kClose);
    g_threadId = 0;
    if (WaitForSingleObject(g_thread.get(), kWaitMs) != WAIT_OBJECT_0) {
        // A thread that did not end may still use them: the process's end closes them.
        (void)g_thread.release();
        (void)g_ready.release();
        return;
    }
    g_thread.reset();
    g_ready.reset();
}

}  // namespace sign_of_life

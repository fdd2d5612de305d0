// CDialog: a modal dialog run the class library's way. The dialog is created modeless from its
// template, shown at the first idle moment after its initialisation, and driven by a loop of our
// own until EndDialog or a quit request.
#include "afxwin.h"

INT_PTR CALLBACK AfxDlgProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);

// The dialog manager calls this for every message the object did not handle; only the
// initialisation is ours, and it attaches the object to the new dialog.
INT_PTR CALLBACK AfxDlgProc(HWND hwnd, UINT message, WPARAM /*wParam*/, LPARAM lParam) {
    if (message != WM_INITDIALOG) {
        return FALSE;
    }
    auto* dialog = reinterpret_cast<CDialog*>(lParam);
    if (dialog == nullptr || !dialog->SubclassWindow(hwnd)) {
        return TRUE;
    }
    try {
        return dialog->OnInitDialog();
    } catch (const CException& e) {
        // The rest of the initialisation does not run; the dialog opens as it was left.
        e.ReportError();
        return FALSE;
    }
}

CDialog::CDialog(UINT templateId, CWnd* parent) : m_nIDTemplate(templateId), m_pParentWnd(parent) {}

INT_PTR CDialog::DoModal() {
    ending_ = false;
    result_ = -1;
    HWND parent = m_pParentWnd != nullptr ? m_pParentWnd->GetSafeHwnd() : nullptr;
    HWND hwnd = ::CreateDialogParamA(AfxGetResourceHandle(), MAKEINTRESOURCEA(m_nIDTemplate), parent, AfxDlgProc,
                                     reinterpret_cast<LPARAM>(this));
    if (hwnd == nullptr) {
        return -1;
    }
    // Not attached: nothing of ours would answer it, and it could never be closed.
    if (m_hWnd != hwnd) {
        ::DestroyWindow(hwnd);
        return -1;
    }
    int quitCode = 0;
    const bool quit = RunModalLoop(quitCode);
    if (m_hWnd != nullptr) {
        ::ShowWindow(m_hWnd, SW_HIDE);
        DestroyWindow();
    }
    if (quit) {
        // The request belongs to the application: it ends with the request's code.
        ::PostQuitMessage(quitCode);
        return -1;
    }
    return result_;
}

bool CDialog::RunModalLoop(int& quitCode) {
    bool shown = false;
    MSG msg{};
    while (!ending_ && m_hWnd != nullptr) {
        if (!::PeekMessageA(&msg, nullptr, 0, 0, PM_NOREMOVE)) {
            if (!shown) {
                ::ShowWindow(m_hWnd, SW_SHOWNORMAL);
                shown = true;
            }
            DeleteTempMap();
        }
        const BOOL got = ::GetMessageA(&msg, nullptr, 0, 0);
        if (got == 0) {
            quitCode = static_cast<int>(msg.wParam);
            return true;
        }
        if (got < 0) {
            return false;
        }
        if (!WalkPreTranslate(msg) && !::IsDialogMessageA(m_hWnd, &msg)) {
            ::TranslateMessage(&msg);
            ::DispatchMessageA(&msg);
        }
    }
    return false;
}

bool CDialog::WalkPreTranslate(MSG& msg) {
    for (HWND hwnd = msg.hwnd; hwnd != nullptr; hwnd = ::GetParent(hwnd)) {
        CWnd* wnd = FromHandlePermanent(hwnd);
        if (wnd != nullptr && wnd->PreTranslateMessage(&msg)) {
            return true;
        }
        if (hwnd == m_hWnd) {
            break;
        }
    }
    return false;
}

void CDialog::EndDialog(int result) {
    ending_ = true;
    result_ = result;
    if (m_hWnd != nullptr) {
        ::EndDialog(m_hWnd, result);
    }
}

BOOL CDialog::OnInitDialog() {
    UpdateData(FALSE);
    return TRUE;
}

void CDialog::OnOK() {
    if (UpdateData(TRUE)) {
        EndDialog(IDOK);
    }
}

void CDialog::OnCancel() {
    EndDialog(IDCANCEL);
}

BOOL CDialog::OnCommand(WPARAM wParam, LPARAM lParam) {
    if (HIWORD(wParam) == BN_CLICKED) {
        switch (LOWORD(wParam)) {
        case IDOK: OnOK(); return TRUE;
        case IDCANCEL: OnCancel(); return TRUE;
        default: break;
        }
    }
    return CWnd::OnCommand(wParam, lParam);
}

// A close request takes the dialog manager's way: the CANCEL command.
void CDialog::OnClose() {
    Default();
}

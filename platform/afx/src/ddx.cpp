// Dialog data exchange: binding controls to members and moving texts between them.
#include <vector>

#include "afxwin.h"

void DDX_Control(CDataExchange* dx, int id, CWnd& control) {
    if (control.m_hWnd != nullptr) {
        return;
    }
    control.SubclassWindow(::GetDlgItem(dx->m_pDlgWnd->m_hWnd, id));
}

void DDX_Text(CDataExchange* dx, int id, CString& value) {
    HWND control = ::GetDlgItem(dx->m_pDlgWnd->m_hWnd, id);
    if (dx->m_bSaveAndValidate) {
        const int length = ::GetWindowTextLengthA(control);
        std::vector<char> buffer(static_cast<size_t>(length) + 1, '\0');
        ::GetWindowTextA(control, buffer.data(), length + 1);
        value = buffer.data();
    } else {
        ::SetWindowTextA(control, value);
    }
}

// Windows and dialogs of the class library. Messages reach handlers through virtual functions;
// WM_COMMAND and WM_NOTIFY go to the parent's OnCommand / OnNotify, and a notification that a
// control sends to its parent is first offered to the control itself (OnChildNotify).
#pragma once

#include "afx/string.h"

class CDataExchange;

class CWnd {
public:
    CWnd();
    virtual ~CWnd();
    CWnd(const CWnd&) = delete;
    CWnd& operator=(const CWnd&) = delete;

    HWND m_hWnd = nullptr;
    HWND GetSafeHwnd() const { return m_hWnd; }
    // The object attached to a window, or a temporary one that lives until the next idle moment.
    static CWnd* FromHandle(HWND hwnd);
    // The object attached to a window, or null.
    static CWnd* FromHandlePermanent(HWND hwnd);

    CWnd* GetDlgItem(int id) const;
    int GetDlgCtrlID() const;
    CWnd* GetParent() const;
    BOOL ShowWindow(int showCommand);
    BOOL EnableWindow(BOOL enable = TRUE);
    BOOL IsWindowEnabled() const;
    BOOL IsWindowVisible() const;
    void SetWindowText(const char* text);
    void GetWindowText(CString& text) const;
    HICON SetIcon(HICON icon, BOOL bigIcon);
    BOOL IsIconic() const;
    void GetClientRect(LPRECT rect) const;
    DWORD GetStyle() const;
    BOOL ModifyStyle(DWORD remove, DWORD add, UINT flags = 0);
    CWnd* SetFocus();
    static CWnd* GetFocus();
    void Invalidate(BOOL erase = TRUE);
    LRESULT SendMessage(UINT message, WPARAM wParam = 0, LPARAM lParam = 0) const;
    BOOL PostMessage(UINT message, WPARAM wParam = 0, LPARAM lParam = 0) const;
    // A message box owned by this window.
    int MessageBox(const char* text, const char* caption = nullptr, UINT type = MB_OK);

    // Data exchange between the controls and the members (DoDataExchange).
    BOOL UpdateData(BOOL saveAndValidate = TRUE);

    // Attaches this object to an existing window; PreSubclassWindow runs first.
    BOOL SubclassWindow(HWND hwnd);
    BOOL SubclassDlgItem(UINT id, CWnd* parent);
    HWND UnsubclassWindow();
    BOOL DestroyWindow();

    virtual BOOL PreTranslateMessage(MSG* msg);

protected:
    virtual LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam);
    LRESULT Default();
    virtual LRESULT DefWindowProc(UINT message, WPARAM wParam, LPARAM lParam);
    virtual BOOL OnCommand(WPARAM wParam, LPARAM lParam);
    virtual BOOL OnNotify(WPARAM wParam, LPARAM lParam, LRESULT* result);
    // A notification this window sent to its parent, offered back to it first; TRUE = handled.
    virtual BOOL OnChildNotify(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result);
    virtual void PreSubclassWindow();
    virtual void DoDataExchange(CDataExchange* dx);
    virtual void OnPaint();
    virtual HCURSOR OnQueryDragIcon();
    virtual void OnClose();
    virtual void OnDestroy();

    // Frees the temporary objects of FromHandle; message loops call it at idle moments.
    static void DeleteTempMap();

    friend LRESULT CALLBACK AfxWndProc(HWND, UINT, WPARAM, LPARAM);
    friend INT_PTR CALLBACK AfxDlgProc(HWND, UINT, WPARAM, LPARAM);
    friend class CDialog;

private:
    void Detach();

    WNDPROC superProc_ = nullptr;
    const MSG* currentMsg_ = nullptr;
    bool temporary_ = false;
};

class CDataExchange {
public:
    CDataExchange(CWnd* dialog, BOOL saveAndValidate) : m_pDlgWnd(dialog), m_bSaveAndValidate(saveAndValidate) {}
    CWnd* m_pDlgWnd;
    BOOL m_bSaveAndValidate;
};

// Binds control `id` of the dialog to `control` (once; later exchanges do nothing).
void DDX_Control(CDataExchange* dx, int id, CWnd& control);
// Exchanges the window text of control `id` with `value`.
void DDX_Text(CDataExchange* dx, int id, CString& value);

// A modal dialog from a dialog template of the program's resources.
class CDialog : public CWnd {
public:
    explicit CDialog(UINT templateId, CWnd* parent = nullptr);
    // Runs the modal loop; the result of EndDialog, or -1 when a quit request ended the loop (the
    // request is posted again, so that the application ends with its code).
    virtual INT_PTR DoModal();
    void EndDialog(int result);

protected:
    virtual BOOL OnInitDialog();
    virtual void OnOK();
    virtual void OnCancel();
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
    void OnClose() override;

    UINT m_nIDTemplate;
    CWnd* m_pParentWnd;

private:
    friend INT_PTR CALLBACK AfxDlgProc(HWND, UINT, WPARAM, LPARAM);
    // Runs until EndDialog (false) or a quit request (true, with its code).
    bool RunModalLoop(int& quitCode);
    // Offers a message to PreTranslateMessage of its window and the window's parents up to the
    // dialog; true when one of them took it.
    bool WalkPreTranslate(MSG& msg);

    bool ending_ = false;
    INT_PTR result_ = 0;
};

// Painting a window: BeginPaint / EndPaint around its lifetime.
class CPaintDC {
public:
    explicit CPaintDC(CWnd* window);
    ~CPaintDC();
    CPaintDC(const CPaintDC&) = delete;
    CPaintDC& operator=(const CPaintDC&) = delete;
    HDC GetSafeHdc() const { return dc_; }
    BOOL DrawIcon(int x, int y, HICON icon);

private:
    CWnd* window_;
    PAINTSTRUCT paint_{};
    HDC dc_ = nullptr;
};

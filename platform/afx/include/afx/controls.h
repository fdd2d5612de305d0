// The standard controls velt binds to its dialog.
#pragma once

#include "afx/wnd.h"

class CButton : public CWnd {
public:
    int GetCheck() const;
    void SetCheck(int check);
};

class CEdit : public CWnd {};

class CProgressCtrl : public CWnd {
public:
    void SetRange32(int lower, int upper);
    void GetRange(int& lower, int& upper) const;
    int SetPos(int position);
    int GetPos() const;
    COLORREF SetBarColor(COLORREF color);
};

class CHeaderCtrl : public CWnd {
public:
    int GetItemCount() const;
};

class CListCtrl : public CWnd {
public:
    CListCtrl();
    ~CListCtrl() override;

    DWORD GetExtendedStyle() const;
    DWORD SetExtendedStyle(DWORD exStyle);
    COLORREF GetTextBkColor() const;
    COLORREF GetTextColor() const;
    int InsertColumn(int column, const char* heading, int format = LVCFMT_LEFT, int width = -1, int subItem = -1);
    int InsertItem(int item, const char* text);
    BOOL SetItem(const LVITEMA* item);
    BOOL SetItemText(int item, int subItem, const char* text);
    CString GetItemText(int item, int subItem) const;
    BOOL SetItemData(int item, DWORD_PTR data);
    DWORD_PTR GetItemData(int item) const;
    int GetItemCount() const;
    BOOL DeleteAllItems();
    CHeaderCtrl* GetHeaderCtrl() const;
    BOOL EnsureVisible(int item, BOOL partialOK);
    BOOL GetSubItemRect(int item, int subItem, int area, RECT& rect) const;
    BOOL Scroll(SIZE size);

private:
    mutable CHeaderCtrl header_;
};

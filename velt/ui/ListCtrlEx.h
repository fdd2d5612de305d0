// The list control behind the device table: per-cell colours, double-click and Tab scrolling.
#pragma once

#include <memory>
#include <vector>

#include "afxwin.h"

class CListCtrlEx : public CListCtrl {
public:
    struct CellInfo {
        int32_t nColumn = 0;
        COLORREF clrBk = CLR_NONE;
        COLORREF clrText = CLR_NONE;
    };

    // A row's item data: the list keeps a plain pointer to it, the control owns it.
    struct ItemData {
        ULONGLONG dwData = 0;
        std::vector<std::unique_ptr<CellInfo>> aCells;
    };

    CListCtrlEx() = default;
    ~CListCtrlEx() override;

    BOOL SetRowData(int row, ULONGLONG value);
    int DeleteAllRowData();
    void SetCellBkColor(int row, int column, COLORREF color);
    int GetColumnCount() const;

    BOOL PreTranslateMessage(MSG* msg) override;

protected:
    void PreSubclassWindow() override;
    BOOL OnChildNotify(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result) override;

private:
    ItemData* RowData(int row) const;
    static CellInfo* FindCell(const ItemData* data, int column);
    BOOL OnCustomDraw(NMLVCUSTOMDRAW& draw, LRESULT* result);
    void OnDoubleClick(const NMITEMACTIVATE& click);
    void ScrollCellIntoView(int row, int column);
    void WalkCells(bool backward);

    std::vector<std::unique_ptr<ItemData>> m_aItemData;
    COLORREF m_clrDefaultBk = CLR_NONE;
    COLORREF m_clrDefaultText = CLR_NONE;
    int m_nCursorRow = -1;
    int m_nCursorColumn = -1;
};

/*
 * A report-style list control that colours single cells, scrolls a cell into view on double-click
 * or Tab, and ignores column-header clicks. Each row's item data holds a pointer to an ItemData
 * record owned by m_aItemData; the record carries the row value and a list of per-column colours.
 * SetRowData and SetCellBkColor create records, custom draw reads them to pick each subitem's
 * colours, and DeleteAllRowData clears every row's pointer before it frees the records.
 */
#include "ui/ListCtrlEx.h"

#include <algorithm>

namespace {

constexpr COLORREF kBlack = RGB(0, 0, 0);

// CLR_NONE means unset, so the fallback applies.
COLORREF PickColor(COLORREF cell, COLORREF fallback) {
    return cell != CLR_NONE ? cell : fallback;
}

bool OnCell(int row, int column, int rows, int columns) {
    return row >= 0 && row < rows && column >= 0 && column < columns;
}

}  // namespace

CListCtrlEx::~CListCtrlEx() {
    DeleteAllRowData();
}

void CListCtrlEx::PreSubclassWindow() {
    CListCtrl::PreSubclassWindow();
    // Captured once when subclassed; cells with no colour of their own are drawn with these.
    m_clrDefaultBk = GetTextBkColor();
    m_clrDefaultText = GetTextColor();
    // Replaces the extended style with full-row select alone; any other extended style must be
    // ORed in afterwards.
    SetExtendedStyle(LVS_EX_FULLROWSELECT);
    ModifyStyle(0, LVS_REPORT);
}

int CListCtrlEx::GetColumnCount() const {
    const CHeaderCtrl* header = GetHeaderCtrl();
    // Zero when there is no header, which makes OnCell reject every cell.
    return header != nullptr ? header->GetItemCount() : 0;
}

CListCtrlEx::ItemData* CListCtrlEx::RowData(int row) const {
    // Item data is either 0 or a pointer that SetRowData stored.
    return reinterpret_cast<ItemData*>(GetItemData(row));
}

CListCtrlEx::CellInfo* CListCtrlEx::FindCell(const ItemData* data, int column) {
    if (data == nullptr) {
        return nullptr;
    }
    const auto found = std::find_if(data->aCells.begin(), data->aCells.end(),
                                    [column](const auto& cell) { return cell->nColumn == column; });
    // Linear search; a column appears once per row because SetCellBkColor reuses the cell it
    // finds.
    return found != data->aCells.end() ? found->get() : nullptr;
}

BOOL CListCtrlEx::SetRowData(int row, ULONGLONG value) {
    ItemData* data = RowData(row);
    if (data == nullptr) {
        // The new record is owned by m_aItemData, which keeps it alive until DeleteAllRowData.
        data = m_aItemData.emplace_back(std::make_unique<ItemData>()).get();
    }
    // An existing record keeps its cell colours; only the value is replaced.
    data->dwData = value;
    LVITEMA item{};
    item.mask = LVIF_PARAM;
    item.iItem = row;
    item.lParam = reinterpret_cast<LPARAM>(data);
    return SetItem(&item);
}

int CListCtrlEx::DeleteAllRowData() {
    // Rows that outlive their records would hand a freed pointer to the next custom draw, so
    // they let go of them first.
    if (GetSafeHwnd() != nullptr) {
        const int rows = GetItemCount();
        for (int row = 0; row < rows; ++row) {
            if (GetItemData(row) != 0) {
                SetItemData(row, 0);
            }
        }
    }
    // Frees the records only once no row points at any of them.
    m_aItemData.clear();
    return 1;
}

void CListCtrlEx::SetCellBkColor(int row, int column, COLORREF color) {
    if (!OnCell(row, column, GetItemCount(), GetColumnCount())) {
        return;
    }
    if (RowData(row) == nullptr) {
        SetRowData(row, 0);
    }
    // Read again because SetRowData may not have attached a record, as when its SetItem fails.
    ItemData* data = RowData(row);
    if (data == nullptr) {
        return;
    }
    CellInfo* cell = FindCell(data, column);
    if (cell == nullptr) {
        cell = data->aCells.emplace_back(std::make_unique<CellInfo>()).get();
        cell->nColumn = column;
    }
    cell->clrBk = color;
    // Setting a background always resets the cell's text colour to black.
    cell->clrText = kBlack;
}

BOOL CListCtrlEx::OnChildNotify(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result) {
    if (message == WM_NOTIFY) {
        auto* header = reinterpret_cast<NMHDR*>(lParam);
        switch (header->code) {
        case NM_CUSTOMDRAW:
            // Custom-draw answers come from OnCustomDraw; double-clicks and column clicks are
            // handled here and marked done.
            return OnCustomDraw(*reinterpret_cast<NMLVCUSTOMDRAW*>(lParam), result);
        case NM_DBLCLK:
            OnDoubleClick(*reinterpret_cast<const NMITEMACTIVATE*>(lParam));
            *result = 0;
            return TRUE;
        case LVN_COLUMNCLICK:
            // The table keeps the scan's order.
            *result = 0;
            return TRUE;
        default:
            break;
        }
    }
    return CListCtrl::OnChildNotify(message, wParam, lParam, result);
}

BOOL CListCtrlEx::OnCustomDraw(NMLVCUSTOMDRAW& draw, LRESULT* result) {
    const DWORD stage = draw.nmcd.dwDrawStage;
    if (stage == CDDS_PREPAINT || stage == CDDS_ITEMPREPAINT) {
        *result = CDRF_NOTIFYSUBITEMDRAW;
        return TRUE;
    }
    *result = CDRF_DODEFAULT;
    if (stage != (CDDS_ITEMPREPAINT | CDDS_SUBITEM)) {
        return FALSE;
    }
    const CellInfo* cell = FindCell(RowData(static_cast<int>(draw.nmcd.dwItemSpec)), draw.iSubItem);
    // Uncoloured cells get the defaults too, so each subitem is drawn with colours of its own
    // rather than those left by the previous one.
    const COLORREF bk = PickColor(cell != nullptr ? cell->clrBk : CLR_NONE, m_clrDefaultBk);
    const COLORREF text = PickColor(cell != nullptr ? cell->clrText : CLR_NONE, m_clrDefaultText);
    // Reached only if the defaults are themselves CLR_NONE and the cell has none.
    if (bk == CLR_NONE && text == CLR_NONE) {
        return FALSE;
    }
    if (bk != CLR_NONE) {
        draw.clrTextBk = bk;
    }
    if (text != CLR_NONE) {
        draw.clrText = text;
    }
    *result = CDRF_NEWFONT;
    return TRUE;
}

void CListCtrlEx::OnDoubleClick(const NMITEMACTIVATE& click) {
    if (OnCell(click.iItem, click.iSubItem, GetItemCount(), GetColumnCount())) {
        ScrollCellIntoView(click.iItem, click.iSubItem);
    }
}

void CListCtrlEx::ScrollCellIntoView(int row, int column) {
    EnsureVisible(row, FALSE);
    RECT cell{};
    GetSubItemRect(row, column, LVIR_LABEL, cell);
    RECT client{};
    GetClientRect(&client);
    const LONG width = client.right - client.left;
    // Cell coordinates are client-relative. With a 400-pixel client, a cell at 350-550 scrolls by
    // 150 to end at the right edge; one at 350-850, wider than the client, scrolls by 350 to start
    // at the left edge.
    if (cell.right > width) {
        const bool wider = cell.right - cell.left > width;
        Scroll(SIZE{wider ? cell.left : cell.right - width, 0});
    } else if (cell.left < 0) {
        // Only when nothing was scrolled above: a wide cell already starts at the left edge.
        Scroll(SIZE{cell.left, 0});
    }
}

void CListCtrlEx::WalkCells(bool backward) {
    const int rows = GetItemCount();
    const int columns = GetColumnCount();
    if (rows <= 0 || columns <= 0) {
        return;
    }
    // A cursor off the table restarts at the first cell, or at the last when walking backward.
    if (!OnCell(m_nCursorRow, m_nCursorColumn, rows, columns)) {
        m_nCursorRow = backward ? rows - 1 : 0;
        m_nCursorColumn = backward ? columns - 1 : 0;
    }
    // Each pass scrolls the current cell into view and moves one cell on, wrapping to the next or
    // previous row; the loop ends once the row leaves the table.
    while (m_nCursorRow >= 0 && m_nCursorRow < rows) {
        ScrollCellIntoView(m_nCursorRow, m_nCursorColumn);
        if (backward && --m_nCursorColumn < 0) {
            m_nCursorColumn = columns - 1;
            --m_nCursorRow;
        } else if (!backward && ++m_nCursorColumn >= columns) {
            m_nCursorColumn = 0;
            ++m_nCursorRow;
        }
    }
}

BOOL CListCtrlEx::PreTranslateMessage(MSG* msg) {
    // Only a Tab sent to this control itself with Ctrl up; GetKeyState is negative while a key is
    // down, so a held Shift picks the backward walk.
    if (msg->message == WM_KEYDOWN && msg->wParam == VK_TAB && msg->hwnd == m_hWnd &&
        GetKeyState(VK_CONTROL) >= 0) {
        WalkCells(GetKeyState(VK_SHIFT) < 0);
    }
    // The key goes on to the dialog, which moves the focus.
    return CListCtrl::PreTranslateMessage(msg);
}

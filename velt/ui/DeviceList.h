// The device table as the list control shows it: columns, rows and coloured cells.
#pragma once

#include "ui/DevTable.h"
#include "ui/ListCtrlEx.h"

namespace ui {

constexpr COLORREF kPlainColor = RGB(255, 255, 255);
constexpr COLORREF kPassColor = RGB(128, 255, 255);
constexpr COLORREF kFailColor = RGB(255, 162, 208);

}  // namespace ui

struct ColumnDef {
    BYTE byIndex;
    BYTE byWidth;
    CString strTitle;
};

namespace ui {

// Each column's title and width, in the table's column order.
void vInitColumnTitles(ColumnDef (&aColumns)[kColumnCount], CString (&astrTitles)[kColumnCount]);
void vInitListColumns(CListCtrlEx& list, const ColumnDef (&aColumns)[kColumnCount]);
// Empties the list and adds `rows` numbered rows without cell data.
void vInitListItems(CListCtrlEx& list, int rows);
// Writes a cell's text (cut to 126 characters) on `background`; a cell that cannot be written is
// left as it is.
void vWriteCell(CListCtrlEx& list, int row, int column, const char* text, COLORREF background);

}  // namespace ui

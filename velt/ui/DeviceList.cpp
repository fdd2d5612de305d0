/*
 * Builds the list control's columns and numbered rows from the table's column definitions, and
 * writes single cells with a background colour. vInitColumnTitles copies the titles into CStrings
 * that each ColumnDef keeps, vInitListColumns inserts those columns, and vInitListItems gives
 * every row a data record before cells are written.
 */
#include "ui/DeviceList.h"

#include <cstdio>

namespace ui {

void vInitColumnTitles(ColumnDef (&aColumns)[kColumnCount], CString (&astrTitles)[kColumnCount]) {
    for (int i = 0; i < kColumnCount; ++i) {
        // data() is read up to a terminator, which each title has because it comes from a string
        // literal.
        astrTitles[i].Format("%s", kColumns[i].title.data());
        aColumns[i] = ColumnDef{static_cast<BYTE>(i), kColumns[i].byWidth, astrTitles[i]};
    }
}

void vInitListColumns(CListCtrlEx& list, const ColumnDef (&aColumns)[kColumnCount]) {
    list.SetExtendedStyle(list.GetExtendedStyle() | LVS_EX_GRIDLINES | LVS_EX_FULLROWSELECT | LVS_EX_FLATSB);
    for (const ColumnDef& column : aColumns) {
        list.InsertColumn(column.byIndex, column.strTitle, LVCFMT_CENTER, column.byWidth);
    }
}

void vInitListItems(CListCtrlEx& list, int rows) {
    // Row data is released while the rows still exist, so no item is left holding a pointer to a
    // freed record.
    list.DeleteAllRowData();
    list.DeleteAllItems();
    for (int row = 0; row < rows; ++row) {
        CString text;
        text.Format("%d", row);
        list.InsertItem(row, text);
        list.SetRowData(row, 0);
    }
}

void vWriteCell(CListCtrlEx& list, int row, int column, const char* text, COLORREF background) {
    try {
        // 127 bytes hold 126 characters and the terminator; snprintf cuts longer texts there.
        char buffer[127] = {};
        std::snprintf(buffer, sizeof buffer, "%s", text);
        list.SetCellBkColor(row, column, background);
        LVITEMA item{};
        item.mask = LVIF_TEXT;
        item.iItem = row;
        item.iSubItem = column;
        item.pszText = buffer;
        list.SetItem(&item);
    } catch (...) {
        // A table text that cannot be shown is not worth stopping the run for.
    }
}

}  // namespace ui

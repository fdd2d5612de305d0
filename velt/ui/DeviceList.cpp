#include "ui/DeviceList.h"

#include <cstdio>

namespace ui {

namespace {

struct ColumnLayout {
    BYTE byIndex;
    BYTE byWidth;
    const char* title;
};

constexpr ColumnLayout kColumns[kColumnCount] = {
    {0, 50, "H#"},           {1, 50, "Bus"},          {2, 50, "Dev"},          {3, 50, "Fun"},
    {4, 200, "Status"},      {5, 150, "SPI Name"},    {6, 90, "Capacity"},     {7, 200, "FW ver."},
    {8, 200, "ICM ver."},    {9, 200, "DP ver."},     {10, 200, "SB ver."},    {11, 200, "xHCI ver."},
    {12, 255, "XHCI Port1"}, {13, 255, "XHCI Port2"}, {14, 255, "DP Port1"},   {15, 255, "DP Port2"},
};

}  // namespace

void vInitColumnTitles(ColumnDef (&aColumns)[kColumnCount], CString (&astrTitles)[kColumnCount]) {
    for (int i = 0; i < kColumnCount; ++i) {
        astrTitles[i].Format("%s", kColumns[i].title);
        aColumns[i] = ColumnDef{kColumns[i].byIndex, kColumns[i].byWidth, astrTitles[i]};
    }
}

void vInitListColumns(CListCtrlEx& list, const ColumnDef (&aColumns)[kColumnCount]) {
    list.SetExtendedStyle(list.GetExtendedStyle() | LVS_EX_GRIDLINES | LVS_EX_FULLROWSELECT | LVS_EX_FLATSB);
    for (const ColumnDef& column : aColumns) {
        list.InsertColumn(column.byIndex, column.strTitle, LVCFMT_CENTER, column.byWidth);
    }
}

void vInitListItems(CListCtrlEx& list, int rows) {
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

// The device table: its columns, its rows and the writers every cell text goes through.
#include <cstdio>
#include <cstring>

#include "app/veltDlg.h"

namespace {

constexpr int kStatusColumn = 4;
constexpr int kLastRecordColumn = kColumnCount - 1;
constexpr int kLastRefreshedColumn = 13;  // the DP ports keep the texts of the last full fill
constexpr int kLastNoneOnShow = 13;
constexpr int kLastNoneOnRefresh = 14;

constexpr COLORREF kPlainColor = RGB(255, 255, 255);
constexpr COLORREF kPassColor = RGB(128, 255, 255);
constexpr COLORREF kFailColor = RGB(255, 162, 208);

CString TwoDigits(BYTE value) {
    CString text;
    text.Format("%02d", value);
    return text;
}

CString VersionText(const BYTE (&block)[10]) {
    CString text;
    text.Format("%02X%02X%02X_%02X%02X_%02X", block[0], block[1], block[2], block[3], block[4], block[5]);
    return text;
}

CString SpiNameText(const ControllerRecord& record) {
    CString text;
    text.Format("%.*s", static_cast<int>(strnlen(record.szSpiName, sizeof record.szSpiName)), record.szSpiName);
    return text;
}

CString CapacityText(const ControllerRecord& record) {
    CString text;
    text.Format("%4d kb", record.wSpiSizeKB);
    return text;
}

using CellText = CString (*)(const ControllerRecord&);

struct ColumnSpec {
    BYTE byIndex;
    BYTE byWidth;
    const char* title;
    CellText text;  // null: not written from the record
};

constexpr ColumnSpec kColumns[kColumnCount] = {
    {0, 50, "H#", nullptr},
    {1, 50, "Bus", [](const ControllerRecord& r) { return TwoDigits(r.byBus); }},
    {2, 50, "Dev", [](const ControllerRecord& r) { return TwoDigits(r.byDev); }},
    {3, 50, "Fun", [](const ControllerRecord& r) { return TwoDigits(r.byFunc); }},
    {4, 200, "Status", nullptr},
    {5, 150, "SPI Name", SpiNameText},
    {6, 90, "Capacity", CapacityText},
    {7, 200, "FW ver.", [](const ControllerRecord& r) { return VersionText(r.abFwVer); }},
    {8, 200, "ICM ver.", [](const ControllerRecord& r) { return VersionText(r.abIcmVer); }},
    {9, 200, "DP ver.", [](const ControllerRecord& r) { return VersionText(r.abDpVer); }},
    {10, 200, "SB ver.", [](const ControllerRecord& r) { return VersionText(r.abSbVer); }},
    {11, 200, "xHCI ver.", [](const ControllerRecord& r) { return VersionText(r.abXhciVer); }},
    {12, 255, "XHCI Port1", [](const ControllerRecord& r) { return r.xhciPort[0].strSummary; }},
    {13, 255, "XHCI Port2", [](const ControllerRecord& r) { return r.xhciPort[1].strSummary; }},
    {14, 255, "DP Port1", [](const ControllerRecord& r) { return r.dpPort[0].strSummary; }},
    {15, 255, "DP Port2", [](const ControllerRecord& r) { return r.dpPort[1].strSummary; }},
};

BYTE ClampDevCount(BYTE& count) {
    if (count > kMaxControllers) {
        count = kMaxControllers;
    }
    return count;
}

// Row 0 when no controller was found.
void WritePlaceholderRow(CveltDlg& dlg, int lastNoneColumn) {
    for (int column = 1; column < kStatusColumn; ++column) {
        dlg.vSetCellText(0, column, "na");
    }
    for (int column = kStatusColumn; column <= lastNoneColumn; ++column) {
        dlg.vSetCellText(0, column, "None");
    }
}

void WriteRecordRows(CveltDlg& dlg, int lastColumn) {
    const int rows = ClampDevCount(dlg.byDevCount);
    for (int row = 0; row < rows; ++row) {
        for (int column = 1; column <= lastColumn; ++column) {
            if (kColumns[column].text != nullptr) {
                dlg.vSetCellText(row, column, kColumns[column].text(dlg.m_DevInfo[row]));
            }
        }
    }
}

void WriteCell(CListCtrlEx& list, int row, int column, const char* text, COLORREF background) {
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

}  // namespace

void CveltDlg::vInitColumnTitles() {
    for (int i = 0; i < kColumnCount; ++i) {
        m_astrColumnTitle[i].Format("%s", kColumns[i].title);
        m_aColumns[i] = ColumnDef{kColumns[i].byIndex, kColumns[i].byWidth, m_astrColumnTitle[i]};
    }
}

void CveltDlg::vInitListColumns() {
    m_listDevices.SetExtendedStyle(m_listDevices.GetExtendedStyle() | LVS_EX_GRIDLINES | LVS_EX_FULLROWSELECT |
                                   LVS_EX_FLATSB);
    for (const ColumnDef& column : m_aColumns) {
        m_listDevices.InsertColumn(column.byIndex, column.strTitle, LVCFMT_CENTER, column.byWidth);
    }
}

void CveltDlg::vInitListItems() {
    m_listDevices.DeleteAllRowData();
    m_listDevices.DeleteAllItems();
    const int rows = byDevCount == 0 ? 1 : ClampDevCount(byDevCount);
    for (int row = 0; row < rows; ++row) {
        CString text;
        text.Format("%d", row);
        m_listDevices.InsertItem(row, text);
        m_listDevices.SetRowData(row, 0);
    }
}

void CveltDlg::vShowDevInfo() {
    vInitListItems();
    if (byDevCount == 0) {
        WritePlaceholderRow(*this, kLastNoneOnShow);
    } else {
        WriteRecordRows(*this, kLastRecordColumn);
    }
}

void CveltDlg::vRefreshDevInfo() {
    if (byDevCount == 0) {
        WritePlaceholderRow(*this, kLastNoneOnRefresh);
    } else {
        WriteRecordRows(*this, kLastRefreshedColumn);
    }
}

void CveltDlg::vSetCellText(int row, int column, const char* text) {
    WriteCell(m_listDevices, row, column, text, kPlainColor);
}

void CveltDlg::vSetStatusPass(int row, const char* text) {
    WriteCell(m_listDevices, row, kStatusColumn, text, kPassColor);
}

void CveltDlg::vSetStatusFail(int row, const char* text) {
    WriteCell(m_listDevices, row, kStatusColumn, text, kFailColor);
}

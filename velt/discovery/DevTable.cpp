// The device table: the texts of its rows.
#include <cstring>

#include "discovery/DevTable.h"

namespace discovery {
namespace {

// Index of the final column, 15 with the header's 16 columns; a full fill writes through it.
constexpr int kLastRecordColumn = kColumnCount - 1;
constexpr int kLastRefreshedColumn = 13;  // the DP ports keep the texts of the last full fill
// The placeholder row's "None" span runs through column 13 on a full fill and through column 14 on
// a refresh.
constexpr int kLastNoneOnShow = 13;
constexpr int kLastNoneOnRefresh = 14;

// Zero-padded to two decimal places, so bus 3 shows as "03"; values of 100 or more show all their
// digits.
CString strTwoDigits(BYTE value) {
    CString text;
    text.Format("%02d", value);
    return text;
}

// Only the first six of the ten bytes appear, in hex, grouped three, two and one: bytes 12 34 56
// 01 02 03 give "123456_0102_03".
CString strVersionText(const BYTE (&block)[10]) {
    CString text;
    text.Format("%02X%02X%02X_%02X%02X_%02X", block[0], block[1], block[2], block[3], block[4], block[5]);
    return text;
}

// The name field need not be terminated: strnlen stops at the field's size, so no more than that
// many characters are read.
CString strSpiNameText(const ControllerRecord& record) {
    CString text;
    text.Format("%.*s", static_cast<int>(strnlen(record.szSpiName, sizeof record.szSpiName)), record.szSpiName);
    return text;
}

// Right-aligned in four places, so 512 gives " 512 kb".
CString strCapacityText(const ControllerRecord& record) {
    CString text;
    text.Format("%4d kb", record.wSpiSizeKB);
    return text;
}

using CellText = CString (*)(const ControllerRecord&);

// How each column's text comes from the record; null: not written from the record.
constexpr CellText kColumnTexts[kColumnCount] = {
    nullptr,
    [](const ControllerRecord& r) { return strTwoDigits(r.byBus); },
    [](const ControllerRecord& r) { return strTwoDigits(r.byDev); },
    [](const ControllerRecord& r) { return strTwoDigits(r.byFunc); },
    nullptr,
    strSpiNameText,
    strCapacityText,
    [](const ControllerRecord& r) { return strVersionText(r.abFwVer); },
    [](const ControllerRecord& r) { return strVersionText(r.abIcmVer); },
    [](const ControllerRecord& r) { return strVersionText(r.abDpVer); },
    [](const ControllerRecord& r) { return strVersionText(r.abSbVer); },
    [](const ControllerRecord& r) { return strVersionText(r.abXhciVer); },
    [](const ControllerRecord& r) { return r.xhciPort[0].strSummary; },
    [](const ControllerRecord& r) { return r.xhciPort[1].strSummary; },
    [](const ControllerRecord& r) { return r.dpPort[0].strSummary; },
    [](const ControllerRecord& r) { return r.dpPort[1].strSummary; },
};

// Caps the table's own count in place, so later reads of byDevCount see the capped value too, and
// no row beyond kMaxControllers is indexed.
BYTE byClampDevCount(BYTE& count) {
    if (count > kMaxControllers) {
        count = kMaxControllers;
    }
    return count;
}

// Row 0 when no controller was found.
void vWritePlaceholderRow(const CellWriter& write, int lastNoneColumn) {
    // Columns 1 to 3, before the status column, get "na"; column 0 keeps the item's own text.
    for (int column = 1; column < kStatusColumn; ++column) {
        write(0, column, "na");
    }
    for (int column = kStatusColumn; column <= lastNoneColumn; ++column) {
        write(0, column, "None");
    }
}

void vWriteRecordRows(ControllerTable& table, const CellWriter& write, int lastColumn) {
    const int rows = byClampDevCount(table.byDevCount);
    for (int row = 0; row < rows; ++row) {
        for (int column = 1; column <= lastColumn; ++column) {
            // The null entries, column 0 and status column 4, are skipped, so their current text
            // stays.
            if (kColumnTexts[column] != nullptr) {
                // The CString temporary lives until the end of this statement, so the pointer
                // handed to write stays valid for the call.
                write(row, column, kColumnTexts[column](table.m_DevInfo[row]));
            }
        }
    }
}

}  // namespace

// A count of zero still gives one row, the placeholder; otherwise the count capped at
// kMaxControllers.
int nTableRows(ControllerTable& table) {
    return table.byDevCount == 0 ? 1 : byClampDevCount(table.byDevCount);
}

void vShowDevInfo(ControllerTable& table, const CellWriter& write) {
    if (table.byDevCount == 0) {
        vWritePlaceholderRow(write, kLastNoneOnShow);
    } else {
        vWriteRecordRows(table, write, kLastRecordColumn);
    }
}

// Writes columns 1 to 13, leaving the DP port columns 14 and 15 as the last vShowDevInfo wrote
// them.
void vRefreshDevInfo(ControllerTable& table, const CellWriter& write) {
    if (table.byDevCount == 0) {
        vWritePlaceholderRow(write, kLastNoneOnRefresh);
    } else {
        vWriteRecordRows(table, write, kLastRefreshedColumn);
    }
}

}  // namespace discovery

// The device table: the texts of its rows.
#include "ui/DevTable.h"

#include <cstring>

namespace ui {
namespace {

// Keeps the highest index whose text a rescan rewrites, or -1 if none does; with kColumns as
// listed that is 13 (XHCI Port2), making kLastNoneOnShow 13 and kLastNoneOnRefresh 14.
constexpr int nLastRewrittenColumn() {
    int last = -1;
    for (int i = 0; i < kColumnCount; ++i) {
        if (kColumns[i].bRescanRewrites) last = i;
    }
    return last;
}

// With no controller, row 0 shows "na" where the location would be and "None" from the status on:
// through the last column a rescan rewrites on a full fill, and one column further on a rewrite.
constexpr int kLastNoneOnShow = nLastRewrittenColumn();
constexpr int kLastNoneOnRefresh = kLastNoneOnShow + 1;
static_assert(kLastNoneOnShow > kStatusColumn && kLastNoneOnRefresh < kColumnCount,
              "the placeholder row's spans do not fit the columns");

void vWritePlaceholderRow(const CellWriter& write, int lastNoneColumn) {
    for (int column = 1; column < kStatusColumn; ++column) {
        write(0, column, "na");
    }
    for (int column = kStatusColumn; column <= lastNoneColumn; ++column) {
        write(0, column, "None");
    }
}

// bRescan false writes every column that has a text; true also skips those a rescan leaves, here
// the DP port columns 14 and 15.
void vWriteRecordRows(const ControllerTable& table, const CellWriter& write, bool bRescan) {
    for (int row = 0; row < table.byDevCount; ++row) {
        for (int column = 0; column < kColumnCount; ++column) {
            const Column& def = kColumns[column];
            if (def.text == nullptr || (bRescan && !def.bRescanRewrites)) continue;
            // The returned CString lives until the end of the statement, long enough for write to
            // read it as const char*.
            write(row, column, def.text(table.m_DevInfo[row]));
        }
    }
}

}  // namespace

// Pads to two decimal digits, so function 0 shows as "00".
CString strTwoDigits(BYTE value) {
    CString text;
    text.Format("%02d", value);
    return text;
}

// Six of the ten bytes, in hex: bytes 01 02 03 0A 0B 0C give "010203_0A0B_0C".
CString strVersionText(const BYTE (&block)[10]) {
    CString text;
    text.Format("%02X%02X%02X_%02X%02X_%02X", block[0], block[1], block[2], block[3], block[4], block[5]);
    return text;
}

CString strSpiNameText(const ControllerRecord& record) {
    CString text;
    text.Format("%.*s", static_cast<int>(strnlen(record.szSpiName, sizeof record.szSpiName)), record.szSpiName);
    return text;
}

// Four places, right-aligned: 1024 fills them and gives "1024 kb".
CString strCapacityText(const ControllerRecord& record) {
    CString text;
    text.Format("%4d kb", record.wSpiSizeKB);
    return text;
}

// Unlike the count, the row number never drops to zero: an empty table still shows its placeholder
// row.
int nTableRows(const ControllerTable& table) {
    return table.byDevCount == 0 ? 1 : table.byDevCount;
}

void vShowDevInfo(const ControllerTable& table, const CellWriter& write) {
    if (table.byDevCount == 0) {
        vWritePlaceholderRow(write, kLastNoneOnShow);
    } else {
        vWriteRecordRows(table, write, false);
    }
}

void vRefreshDevInfo(const ControllerTable& table, const CellWriter& write) {
    if (table.byDevCount == 0) {
        vWritePlaceholderRow(write, kLastNoneOnRefresh);
    } else {
        vWriteRecordRows(table, write, true);
    }
}

}  // namespace ui

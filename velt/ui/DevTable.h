// The device table: its columns and the texts of its rows, taken from the controller table. A
// column is one row of kColumns: its title, its width, its text from the controller's record and
// whether a rescan rewrites that text. The texts go out through a cell writer, so the row texts
// know nothing of the list that shows them (DeviceList.h).
#pragma once

#include <cstddef>
#include <functional>
#include <iterator>
#include <string_view>

#include "discovery/ControllerRecord.h"

namespace ui {

using CellText = CString (*)(const ControllerRecord&);

struct Column {
    std::string_view title;
    BYTE byWidth;          // pixels
    CellText text;         // null: not a text of the record
    bool bRescanRewrites;  // rewritten after an update run; else the last full fill's text stays
};

CString strTwoDigits(BYTE value);
CString strVersionText(const BYTE (&block)[10]);
CString strSpiNameText(const ControllerRecord& record);
CString strCapacityText(const ControllerRecord& record);

// In column order: a column's index is its place here. The row number is the item text and the
// update run writes the status.
inline constexpr Column kColumns[] = {
    {"H#", 50, nullptr, false},
    {"Bus", 50, [](const ControllerRecord& r) { return strTwoDigits(r.byBus); }, true},
    {"Dev", 50, [](const ControllerRecord& r) { return strTwoDigits(r.byDev); }, true},
    {"Fun", 50, [](const ControllerRecord& r) { return strTwoDigits(r.byFunc); }, true},
    {"Status", 200, nullptr, false},
    {"SPI Name", 150, strSpiNameText, true},
    {"Capacity", 90, strCapacityText, true},
    {"FW ver.", 200, [](const ControllerRecord& r) { return strVersionText(r.abFwVer); }, true},
    {"ICM ver.", 200, [](const ControllerRecord& r) { return strVersionText(r.abIcmVer); }, true},
    {"DP ver.", 200, [](const ControllerRecord& r) { return strVersionText(r.abDpVer); }, true},
    {"SB ver.", 200, [](const ControllerRecord& r) { return strVersionText(r.abSbVer); }, true},
    {"xHCI ver.", 200, [](const ControllerRecord& r) { return strVersionText(r.abXhciVer); }, true},
    {"XHCI Port1", 255, [](const ControllerRecord& r) { return r.xhciPort[0].strSummary; }, true},
    {"XHCI Port2", 255, [](const ControllerRecord& r) { return r.xhciPort[1].strSummary; }, true},
    {"DP Port1", 255, [](const ControllerRecord& r) { return r.dpPort[0].strSummary; }, false},
    {"DP Port2", 255, [](const ControllerRecord& r) { return r.dpPort[1].strSummary; }, false},
};

inline constexpr int kColumnCount = static_cast<int>(std::size(kColumns));

constexpr int nColumnTitled(std::string_view title) {
    for (int i = 0; i < kColumnCount; ++i) {
        if (kColumns[i].title == title) return i;
    }
    return -1;
}

inline constexpr int kStatusColumn = nColumnTitled("Status");

using CellWriter = std::function<void(int row, int column, const char* text)>;

// Returns the number of rows the table shows: one per controller, or the placeholder row.
int nTableRows(const ControllerTable& table);
// Every column of every row.
void vShowDevInfo(const ControllerTable& table, const CellWriter& write);
// The columns a rescan rewrites.
void vRefreshDevInfo(const ControllerTable& table, const CellWriter& write);

// ---- Checks ----

namespace check {

constexpr bool bTitledOnce() {
    for (int i = 0; i < kColumnCount; ++i) {
        if (kColumns[i].title.empty() || kColumns[i].byWidth == 0) return false;
        for (int j = i + 1; j < kColumnCount; ++j) {
            if (kColumns[i].title == kColumns[j].title) return false;
        }
    }
    return true;
}

// The row number and the status are no texts of the record, and a rescan leaves the status alone.
constexpr bool bRowNumberAndStatusApart() {
    return kStatusColumn > 0 && kColumns[0].text == nullptr && kColumns[kStatusColumn].text == nullptr &&
           !kColumns[kStatusColumn].bRescanRewrites;
}

}  // namespace check

static_assert(check::bTitledOnce(), "a column without a title or width, or a title given twice");
static_assert(check::bRowNumberAndStatusApart(), "no status column, or a record text for the row number or status");
// That each column a rescan rewrites has a text of the record is a unit test: under the
// sanitizers, a lambda's function pointer is no constant expression.

}  // namespace ui

// The texts of the device table's rows, taken from the controller table. The texts go out through
// a cell writer, so the table knows nothing of the list that shows them (ui/ lays out the columns).
#pragma once

#include <functional>

#include "discovery/ControllerRecord.h"

constexpr int kColumnCount = 16;
constexpr int kStatusColumn = 4;

namespace discovery {

using CellWriter = std::function<void(int row, int column, const char* text)>;

// Returns the number of rows the table shows: one per controller, or the placeholder row.
int nTableRows(ControllerTable& table);
// Every column of every row.
void vShowDevInfo(ControllerTable& table, const CellWriter& write);
// The columns a re-scan changes; the DP ports keep the texts of the last full fill.
void vRefreshDevInfo(ControllerTable& table, const CellWriter& write);

}  // namespace discovery

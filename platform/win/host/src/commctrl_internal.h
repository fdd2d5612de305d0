// What the host's common controls show, for the terminal and the person at the screen.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "winplat.h"

namespace hostwin::user {

struct PaintedCell {
    std::string text;
    COLORREF bk = 0;
    COLORREF fg = 0;
};

struct TableView {
    std::vector<std::string> columns;           // titles in display order
    std::vector<std::vector<PaintedCell>> rows;  // as the last paint drew them
};

struct ProgressView {
    int low = 0;
    int high = 0;
    int pos = 0;
    COLORREF barColor = 0;
};

// nullopt when the window is not a list view / progress bar.
std::optional<TableView> painted_table(HWND list);
std::optional<ProgressView> progress_view(HWND bar);
// The middle of a cell in the list's client coordinates; rows and columns beyond the table are
// placed where they would be. nullopt for a negative row or column or a list without columns.
std::optional<POINT> cell_point(HWND list, int row, int column);

}  // namespace hostwin::user

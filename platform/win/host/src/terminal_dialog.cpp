// The screen of the simulated PC: a shown dialog is drawn in the terminal, and the transcript's
// "dialog" event records the same state when the dialog is shown and when it closes. A restart or
// shutdown the program has asked for shows beneath the drawing.
#include <algorithm>
#include <cstdio>
#include <sys/ioctl.h>
#include <unistd.h>

#include <nlohmann/json.hpp>

#include "commctrl_internal.h"
#include "restart_request.h"
#include "simpc/simpc.h"
#include "simpc/transcript.h"
#include "user_internal.h"

namespace hostwin::user {
namespace {

using nlohmann::json;

constexpr size_t kDefaultWidth = 120;
constexpr size_t kBarWidth = 40;
constexpr size_t kEditWidth = 40;
constexpr const char* kReset = "\x1b[0m";

json control_state(const Window& control) {
    const bool checked = control.className == button_class().name &&
                         SendMessageA(control.handle, BM_GETCHECK, 0, 0) == BST_CHECKED;
    return json{{"id", control.id},
                {"text", control.text},
                {"visible", has_style(control, WS_VISIBLE)},
                {"enabled", !has_style(control, WS_DISABLED)},
                {"checked", checked}};
}

json table_state(const TableView& table) {
    json rows = json::array();
    for (const auto& row : table.rows) {
        json cells = json::array();
        for (const PaintedCell& cell : row) cells.push_back(json{{"text", cell.text}, {"bk", cell.bk}, {"fg", cell.fg}});
        rows.push_back(cells);
    }
    return json{{"columns", table.columns}, {"rows", rows}};
}

json snapshot(const Window& dialog, const char* when) {
    json controls = json::array();
    json progress = nullptr;
    json table = nullptr;
    for (HWND child : dialog.children) {
        auto control = find(child);
        controls.push_back(control_state(*control));
        if (auto bar = progress_view(child); bar && progress.is_null()) {
            progress = json{{"min", bar->low}, {"max", bar->high}, {"pos", bar->pos}, {"barColor", bar->barColor}};
        }
        if (auto view = painted_table(child); view && table.is_null()) table = table_state(*view);
    }
    return json{{"ev", "dialog"},     {"when", when},         {"caption", dialog.text},
                {"controls", controls}, {"progress", progress}, {"table", table}};
}

// ---- Drawing ----

struct Style {
    bool ansi = false;
    size_t width = kDefaultWidth;
};

Style terminal_style() {
    Style style;
    style.ansi = isatty(STDOUT_FILENO) != 0;
    winsize size{};
    if (style.ansi && ioctl(STDOUT_FILENO, TIOCGWINSZ, &size) == 0 && size.ws_col > 20) style.width = size.ws_col;
    return style;
}

std::string rgb(const char* layer, COLORREF color) {
    return std::string("\x1b[") + layer + ";2;" + std::to_string(GetRValue(color)) + ";" +
           std::to_string(GetGValue(color)) + ";" + std::to_string(GetBValue(color)) + "m";
}

std::string padded(const std::string& text, size_t width) {
    return text + std::string(width > text.size() ? width - text.size() : 0, ' ');
}

std::string cell_text(const json& cell, size_t width, const Style& style) {
    const std::string text = " " + padded(cell["text"].get<std::string>(), width) + " ";
    if (!style.ansi) return text;
    return rgb("48", cell["bk"].get<COLORREF>()) + rgb("38", cell["fg"].get<COLORREF>()) + text + kReset;
}

// Columns split into groups that fit the terminal; every group repeats the first column so that
// each row can be told apart.
std::vector<std::vector<size_t>> column_groups(const std::vector<size_t>& widths, size_t lineWidth) {
    std::vector<std::vector<size_t>> groups;
    if (widths.empty()) return groups;
    const size_t keyWidth = widths[0] + 3;
    std::vector<size_t> group{0};
    size_t used = keyWidth;
    for (size_t column = 1; column < widths.size(); ++column) {
        if (group.size() > 1 && used + widths[column] + 3 > lineWidth) {
            groups.push_back(group);
            group = {0};
            used = keyWidth;
        }
        group.push_back(column);
        used += widths[column] + 3;
    }
    groups.push_back(group);
    return groups;
}

std::string draw_table(const json& table, const Style& style) {
    const auto& titles = table["columns"];
    const auto& rows = table["rows"];
    std::vector<size_t> widths;
    for (size_t c = 0; c < titles.size(); ++c) {
        size_t width = titles[c].get<std::string>().size();
        for (const auto& row : rows) {
            if (c < row.size()) width = std::max(width, row[c]["text"].get<std::string>().size());
        }
        widths.push_back(width);
    }
    std::string out;
    for (const auto& group : column_groups(widths, style.width)) {
        for (size_t c : group) out += " " + padded(titles[c].get<std::string>(), widths[c]) + " |";
        out += "\n";
        for (size_t c : group) out += std::string(widths[c] + 2, '-') + "+";
        out += "\n";
        for (const auto& row : rows) {
            for (size_t c : group) {
                out += (c < row.size() ? cell_text(row[c], widths[c], style) : std::string(widths[c] + 2, ' ')) + "|";
            }
            out += "\n";
        }
        out += "\n";
    }
    return out;
}

std::string draw_progress(const json& progress, const Style& style) {
    const int low = progress["min"];
    const int high = progress["max"];
    const int pos = progress["pos"];
    const COLORREF color = progress["barColor"];
    const long long span = static_cast<long long>(high) - low;
    const long long done = static_cast<long long>(pos) - low;
    const size_t filled = span > 0 ? static_cast<size_t>(done * static_cast<long long>(kBarWidth) / span) : 0;
    std::string bar(filled, '#');
    if (style.ansi && color != CLR_DEFAULT) bar = rgb("38", color) + bar + kReset;
    std::string out = "Progress [" + bar + std::string(kBarWidth - filled, '.') + "] position " + std::to_string(pos) +
                      " in " + std::to_string(low) + ".." + std::to_string(high);
    if (color != CLR_DEFAULT) {
        char hex[16];
        std::snprintf(hex, sizeof hex, "#%02X%02X%02X", GetRValue(color), GetGValue(color), GetBValue(color));
        out += std::string(", bar colour ") + hex;
    }
    return out + "\n";
}

// Buttons, check boxes and the edit box, in the dialog's order; hidden ones are not seen.
std::string draw_controls(const Window& dialog, const json& controls) {
    std::string out;
    for (size_t i = 0; i < controls.size() && i < dialog.children.size(); ++i) {
        const json& state = controls[i];
        if (!state["visible"].get<bool>()) continue;
        auto control = find(dialog.children[i]);
        const std::string text = state["text"];
        std::string shown;
        if (control->className == edit_class().name) {
            shown = "[" + padded(text, kEditWidth) + "]";
        } else if (control->className == button_class().name) {
            const DWORD type = control->style & BS_TYPEMASK;
            const bool pushButton = type == BS_PUSHBUTTON || type == BS_DEFPUSHBUTTON;
            shown = pushButton ? "< " + text + " >" : std::string(state["checked"].get<bool>() ? "[x] " : "[ ] ") + text;
        } else {
            continue;
        }
        out += "  " + shown + (state["enabled"].get<bool>() ? "" : " (disabled)") + "\n";
    }
    return out;
}

// The person would see the system's own notice of a restart to come; the simulated PC only
// records the request, so the screen says so.
std::string draw_restart_request() {
    const auto request = restart_request();
    if (!request) return "";
    const char* what = (request->flags & SHUTDOWN_RESTART) != 0 ? "Restart" : "Shutdown";
    return std::string("** ") + what + " requested: \"" + request->message + "\" (in " +
           std::to_string(request->timeout) + " s). The simulated PC records it and runs on.\n";
}

std::string draw(const Window& dialog, const json& state, const Style& style) {
    const std::string caption = state["caption"];
    std::string out = "\n==== " + caption + " " + std::string(caption.size() < 60 ? 60 - caption.size() : 0, '=') + "\n";
    if (!state["table"].is_null()) out += draw_table(state["table"], style);
    if (!state["progress"].is_null()) out += draw_progress(state["progress"], style);
    out += draw_controls(dialog, state["controls"]);
    return out + draw_restart_request();
}

bool drawing_wanted() {
    return simpc::options().drawDialogs.value_or(isatty(STDOUT_FILENO) != 0);
}

}  // namespace

void show_dialog(HWND hwnd) {
    auto dialog = find(hwnd);
    DialogData* data = dialog ? data_of<DialogData>(*dialog) : nullptr;
    if (data == nullptr) return;
    const json state = snapshot(*dialog, "shown");
    if (!data->announced) {
        simpc::record(state);
        data->announced = true;
    }
    if (!drawing_wanted()) return;
    const std::string drawing = draw(*dialog, state, terminal_style());
    if (drawing == data->lastDrawn) return;
    data->lastDrawn = drawing;
    std::fputs(drawing.c_str(), stdout);
    std::fflush(stdout);
}

void dialog_hidden(HWND hwnd) {
    auto dialog = find(hwnd);
    DialogData* data = dialog ? data_of<DialogData>(*dialog) : nullptr;
    if (data == nullptr || !data->announced) return;
    simpc::record(snapshot(*dialog, "closed"));
    data->announced = false;
    data->lastDrawn.clear();
}

}  // namespace hostwin::user

// winprobe: what a person sees of the programs under Wine, read from the window tree.
//
//   winprobe list            each visible top-level window as one JSON line: its title, size,
//                            whether it stays on top, whether it answers a message in time, controls (id, class, text, visible,
//                            enabled, checked, whether a static shows an icon), a progress
//                            bar's colour, range and position, a list view's rows, where each
//                            cell and the rows' area lie in the window
//   winprobe scroll HWND DX  scrolls the list view HWND by DX pixels sideways
//   winprobe click HWND ID   clicks the button ID of the top-level window HWND (as "list" gives it)
//   winprobe close HWND      clicks the close box of the top-level window HWND
//
// A list view keeps its texts in its own process, so they are read through a buffer there.
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "winplat.h"

namespace {

using nlohmann::json;

constexpr size_t kTextSize = 512;
constexpr UINT kAnswerMs = 2000;  // a program busy in its initialisation answers later

// A message to another program's window, given up (false) when the window does not answer in time.
bool send(HWND window, UINT message, WPARAM wParam, LPARAM lParam, DWORD_PTR& result) {
    return SendMessageTimeoutA(window, message, wParam, lParam, SMTO_ABORTIFHUNG, kAnswerMs, &result) != 0;
}

// The window's answer, 0 when it gives none in time.
LRESULT ask(HWND window, UINT message, WPARAM wParam = 0, LPARAM lParam = 0) {
    DWORD_PTR result = 0;
    send(window, message, wParam, lParam, result);
    return static_cast<LRESULT>(result);
}

// Whether the thread behind the window takes its messages: a window that does not is what
// Windows calls "not responding".
bool answers(HWND window) {
    DWORD_PTR result = 0;
    return send(window, WM_NULL, 0, 0, result);
}

std::string window_text(HWND window) {
    char text[kTextSize] = {};
    GetWindowTextA(window, text, sizeof text);
    return text;
}

std::string class_name(HWND window) {
    char name[128] = {};
    GetClassNameA(window, name, sizeof name);
    return name;
}

// Memory in the process that owns a window, freed with the process handle it was taken with.
class RemoteBuffer {
public:
    RemoteBuffer(HWND window, size_t size) : m_size(size) {
        DWORD processId = 0;
        GetWindowThreadProcessId(window, &processId);
        m_process.reset(OpenProcess(PROCESS_VM_OPERATION | PROCESS_VM_READ | PROCESS_VM_WRITE, FALSE, processId));
        if (m_process) m_memory = VirtualAllocEx(m_process.get(), nullptr, size, MEM_COMMIT, PAGE_READWRITE);
    }
    ~RemoteBuffer() {
        if (m_memory) VirtualFreeEx(m_process.get(), m_memory, 0, MEM_RELEASE);
    }
    RemoteBuffer(const RemoteBuffer&) = delete;
    RemoteBuffer& operator=(const RemoteBuffer&) = delete;

    char* address() const { return static_cast<char*>(m_memory); }
    bool write(size_t offset, const void* data, size_t size) const {
        return m_memory && WriteProcessMemory(m_process.get(), address() + offset, data, size, nullptr);
    }
    bool read(size_t offset, void* data, size_t size) const {
        return m_memory && ReadProcessMemory(m_process.get(), address() + offset, data, size, nullptr);
    }
    std::string read_text(size_t offset) const {
        std::vector<char> text(m_size - offset + 1, '\0');
        if (!m_memory || !ReadProcessMemory(m_process.get(), address() + offset, text.data(), m_size - offset, nullptr)) {
            return {};
        }
        return text.data();
    }

private:
    winplat::unique_handle m_process;
    void* m_memory = nullptr;
    size_t m_size;
};

std::string cell_text(HWND list, const RemoteBuffer& buffer, int row, int column) {
    LVITEMA item{};
    item.iSubItem = column;
    item.pszText = buffer.address() + sizeof item;
    item.cchTextMax = kTextSize;
    if (!buffer.write(0, &item, sizeof item)) return {};
    ask(list, LVM_GETITEMTEXTA, row, reinterpret_cast<LPARAM>(buffer.address()));
    return buffer.read_text(sizeof item);
}

std::string hex_color(COLORREF color) {
    char hex[8];
    std::snprintf(hex, sizeof hex, "%02X%02X%02X", GetRValue(color), GetGValue(color), GetBValue(color));
    return hex;
}

// Where the list's client area starts in its top-level window, in pixels.
POINT client_offset(HWND list) {
    RECT origin{};
    GetWindowRect(GetAncestor(list, GA_ROOT), &origin);
    POINT client{0, 0};
    ClientToScreen(list, &client);
    return {client.x - origin.left, client.y - origin.top};
}

// Where each cell lies in the top-level window (column 0: its label, as its bounds span the row).
json cell_rects(HWND list, const RemoteBuffer& buffer, int rows, int columns) {
    const POINT offset = client_offset(list);
    json table = json::array();
    for (int row = 0; row < rows; ++row) {
        json cells = json::array();
        for (int column = 0; column < columns; ++column) {
            RECT rect{column == 0 ? LVIR_LABEL : LVIR_BOUNDS, column, 0, 0};
            if (!buffer.write(0, &rect, sizeof rect) ||
                !ask(list, LVM_GETSUBITEMRECT, row, reinterpret_cast<LPARAM>(buffer.address())) ||
                !buffer.read(0, &rect, sizeof rect)) {
                cells.push_back(nullptr);
                continue;
            }
            cells.push_back({rect.left + offset.x, rect.top + offset.y, rect.right + offset.x, rect.bottom + offset.y});
        }
        table.push_back(cells);
    }
    return table;
}

// The part of the list that shows rows (its client area less the header), in window pixels.
json rows_area(HWND list) {
    RECT origin{};
    GetWindowRect(GetAncestor(list, GA_ROOT), &origin);
    RECT area{};
    GetClientRect(list, &area);
    RECT header{};
    GetWindowRect(reinterpret_cast<HWND>(ask(list, LVM_GETHEADER)), &header);
    const POINT offset = client_offset(list);
    return {area.left + offset.x, header.bottom - origin.top, area.right + offset.x, area.bottom + offset.y};
}

json list_rows(HWND list) {
    const RemoteBuffer buffer(list, sizeof(LVITEMA) + kTextSize);
    const HWND header = reinterpret_cast<HWND>(ask(list, LVM_GETHEADER));
    const int columns = static_cast<int>(ask(header, HDM_GETITEMCOUNT));
    const int rows = static_cast<int>(ask(list, LVM_GETITEMCOUNT));
    json table = json::array();
    for (int row = 0; row < rows; ++row) {
        json cells = json::array();
        for (int column = 0; column < columns; ++column) cells.push_back(cell_text(list, buffer, row, column));
        table.push_back(cells);
    }
    return table;
}

json list_cells(HWND list) {
    const RemoteBuffer buffer(list, sizeof(RECT));
    const HWND header = reinterpret_cast<HWND>(ask(list, LVM_GETHEADER));
    return cell_rects(list, buffer, static_cast<int>(ask(list, LVM_GETITEMCOUNT)),
                      static_cast<int>(ask(header, HDM_GETITEMCOUNT)));
}

json progress(HWND bar) {
    // The range's limits come back as results: a pointer into this process would mean nothing there.
    return {{"color", hex_color(static_cast<COLORREF>(ask(bar, PBM_GETBARCOLOR)))}, {"min", ask(bar, PBM_GETRANGE, TRUE)}, {"max", ask(bar, PBM_GETRANGE, FALSE)},
            {"pos", ask(bar, PBM_GETPOS)}};
}

// Where the control lies in its top-level window, in pixels from the window's top-left corner.
json rect_in_window(HWND window) {
    RECT outer{};
    RECT inner{};
    GetWindowRect(GetAncestor(window, GA_ROOT), &outer);
    GetWindowRect(window, &inner);
    return {inner.left - outer.left, inner.top - outer.top, inner.right - outer.left, inner.bottom - outer.top};
}

json control(HWND window) {
    const std::string kind = class_name(window);
    json item = {{"id", GetDlgCtrlID(window)},
                 {"hwnd", reinterpret_cast<uintptr_t>(window)},
                 {"rect", rect_in_window(window)},
                 {"class", kind},
                 {"text", window_text(window)},
                 {"visible", IsWindowVisible(window) != FALSE},
                 {"enabled", IsWindowEnabled(window) != FALSE}};
    if (kind == "Button") item["checked"] = ask(window, BM_GETCHECK) == BST_CHECKED;
    if (kind == "Static") item["icon"] = ask(window, STM_GETICON) != 0;
    if (kind == PROGRESS_CLASSA) item["progress"] = progress(window);
    if (kind == WC_LISTVIEWA) {
        item["rows"] = list_rows(window);
        item["cells"] = list_cells(window);
        item["rowsArea"] = rows_area(window);
    }
    return item;
}

BOOL CALLBACK add_control(HWND window, LPARAM controls) {
    // Direct children only: a list view's header belongs to the list view.
    if (GetParent(window) == GetAncestor(window, GA_ROOT)) reinterpret_cast<json*>(controls)->push_back(control(window));
    return TRUE;
}

BOOL CALLBACK print_window(HWND window, LPARAM) {
    if (!IsWindowVisible(window)) return TRUE;
    json controls = json::array();
    EnumChildWindows(window, add_control, reinterpret_cast<LPARAM>(&controls));
    RECT rect{};
    GetWindowRect(window, &rect);
    const json line = {{"hwnd", reinterpret_cast<uintptr_t>(window)},
                       {"title", window_text(window)},
                       {"size", {rect.right - rect.left, rect.bottom - rect.top}},
                       {"class", class_name(window)},
                       {"enabled", IsWindowEnabled(window) != FALSE},
                       {"topmost", (GetWindowLongA(window, GWL_EXSTYLE) & WS_EX_TOPMOST) != 0},
                       {"answers", answers(window)},
                       {"controls", controls}};
    std::printf("%s\n", line.dump(-1, ' ', false, json::error_handler_t::replace).c_str());
    return TRUE;
}

HWND window_of(const char* text) {
    return reinterpret_cast<HWND>(static_cast<uintptr_t>(std::strtoull(text, nullptr, 10)));
}

int click(const char* windowText, const char* idText) {
    const HWND button = GetDlgItem(window_of(windowText), std::atoi(idText));
    if (!button) return 1;
    return PostMessageA(button, BM_CLICK, 0, 0) ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
    const std::string command = argc > 1 ? argv[1] : "";
    if (command == "list" && argc == 2) return EnumWindows(print_window, 0) ? 0 : 1;
    if (command == "click" && argc == 4) return click(argv[2], argv[3]);
    if (command == "scroll" && argc == 4) {
        return SendMessageA(window_of(argv[2]), LVM_SCROLL, static_cast<WPARAM>(std::atoi(argv[3])), 0) ? 0 : 1;
    }
    if (command == "close" && argc == 3) return PostMessageA(window_of(argv[2]), WM_SYSCOMMAND, SC_CLOSE, 0) ? 0 : 1;
    std::fprintf(stderr, "usage: winprobe list | winprobe click HWND ID | winprobe close HWND | winprobe scroll HWND DX\n");
    return 2;
}

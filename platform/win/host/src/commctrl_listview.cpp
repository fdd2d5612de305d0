// The list view ("SysListView32") in report view, with its header ("SysHeader32"): columns,
// items and sub-items, item data, colours, scrolling, custom draw and the notifications it sends.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <map>

#include "commctrl_internal.h"
#include "simpc/text.h"
#include "user_internal.h"

namespace hostwin::user {
namespace {

// Geometry of the 9-point dialog font, in pixels.
constexpr int kHeaderHeight = 24;
constexpr int kRowHeight = 19;
constexpr int kScrollBarSize = 17;
constexpr COLORREF kWindowColor = RGB(255, 255, 255);
constexpr COLORREF kWindowTextColor = RGB(0, 0, 0);

struct Column {
    std::string title;
    int width = 0;
    int format = LVCFMT_LEFT;
    int subItem = 0;
};

struct Item {
    std::map<int, std::string> texts;  // by sub-item; 0 is the item's own text
    LPARAM param = 0;
    UINT state = 0;
};

struct ListData : ClassData {
    HWND self = nullptr;
    HWND header = nullptr;
    std::vector<Column> columns;
    std::vector<Item> items;
    DWORD exStyle = 0;
    COLORREF bkColor = kWindowColor;
    COLORREF textColor = kWindowTextColor;
    COLORREF textBkColor = kWindowColor;
    int topIndex = 0;
    int scrollX = 0;
    std::vector<std::vector<PaintedCell>> painted;

    int content_width() const {
        int width = 0;
        for (const Column& column : columns) width += column.width;
        return width;
    }

    // Scroll bars appear when the content does not fit; each one narrows the room for the other.
    void adjust_client(RECT& client) const override {
        bool horizontal = false;
        bool vertical = false;
        for (int pass = 0; pass < 2; ++pass) {
            horizontal = content_width() > client.right - (vertical ? kScrollBarSize : 0);
            vertical = static_cast<int>(items.size()) * kRowHeight >
                       client.bottom - kHeaderHeight - (horizontal ? kScrollBarSize : 0);
        }
        client.right = std::max<LONG>(0, client.right - (vertical ? kScrollBarSize : 0));
        client.bottom = std::max<LONG>(0, client.bottom - (horizontal ? kScrollBarSize : 0));
    }

    int rows_per_page() const { return std::max(0, (client_height(self) - kHeaderHeight) / kRowHeight); }

    void clamp_scroll() {
        const int lastTop = std::max(0, static_cast<int>(items.size()) - rows_per_page());
        topIndex = std::clamp(topIndex, 0, lastTop);
        scrollX = std::clamp(scrollX, 0, std::max(0, content_width() - client_width(self)));
    }

    bool valid_item(WPARAM index) const { return index < items.size(); }

    // Display position of the column that shows `subItem`, or -1.
    int column_of(int subItem) const {
        for (size_t i = 0; i < columns.size(); ++i) {
            if (columns[i].subItem == subItem) return static_cast<int>(i);
        }
        return -1;
    }
    bool valid_sub_item(int subItem) const { return subItem == 0 || column_of(subItem) >= 0; }

    int column_left(int column) const {
        int left = -scrollX;
        for (int i = 0; i < column; ++i) left += columns[static_cast<size_t>(i)].width;
        return left;
    }
    int row_top(int row) const { return kHeaderHeight + (row - topIndex) * kRowHeight; }
};

ListData* list_of(HWND hwnd) {
    return data_of<ListData>(hwnd);
}

const LVITEMA* item_arg(LPARAM lParam) {
    return reinterpret_cast<const LVITEMA*>(lParam);
}

// The item an LVITEMA names; an impossible index for a missing record or a negative item.
WPARAM index_of(const LVITEMA* arg) {
    return arg != nullptr && arg->iItem >= 0 ? static_cast<WPARAM>(arg->iItem) : ~WPARAM{0};
}

std::string text_of(const Item& item, int subItem) {
    auto it = item.texts.find(subItem);
    return it == item.texts.end() ? std::string() : it->second;
}

LRESULT insert_column(ListData& list, WPARAM index, const LVCOLUMNA* arg) {
    if (arg == nullptr) return -1;
    Column column;
    const size_t at = std::min<size_t>(index, list.columns.size());
    column.subItem = (arg->mask & LVCF_SUBITEM) ? arg->iSubItem : static_cast<int>(at);
    if (arg->mask & LVCF_TEXT) column.title = simpc::text_from_ansi(arg->pszText ? arg->pszText : "");
    if (arg->mask & LVCF_WIDTH) column.width = std::max(0, arg->cx);
    if (arg->mask & LVCF_FMT) column.format = arg->fmt;
    list.columns.insert(list.columns.begin() + static_cast<ptrdiff_t>(at), column);
    return static_cast<LRESULT>(at);
}

void apply_item(Item& item, const LVITEMA& arg) {
    if (arg.mask & LVIF_TEXT) item.texts[arg.iSubItem] = simpc::text_from_ansi(arg.pszText ? arg.pszText : "");
    if (arg.mask & LVIF_PARAM) item.param = arg.lParam;
    if (arg.mask & LVIF_STATE) item.state = (item.state & ~arg.stateMask) | (arg.state & arg.stateMask);
}

LRESULT insert_item(ListData& list, const LVITEMA* arg) {
    if (arg == nullptr || arg->iSubItem != 0) return -1;
    const size_t at = std::min<size_t>(static_cast<size_t>(std::max(0, arg->iItem)), list.items.size());
    Item item;
    apply_item(item, *arg);
    list.items.insert(list.items.begin() + static_cast<ptrdiff_t>(at), item);
    return static_cast<LRESULT>(at);
}

LRESULT set_item(ListData& list, WPARAM index, const LVITEMA* arg) {
    if (arg == nullptr || !list.valid_item(index) || !list.valid_sub_item(arg->iSubItem)) return FALSE;
    apply_item(list.items[index], *arg);
    return TRUE;
}

LRESULT set_item_text(ListData& list, WPARAM index, const LVITEMA* arg) {
    if (arg == nullptr) return FALSE;
    LVITEMA text = *arg;
    text.mask = LVIF_TEXT;
    return set_item(list, index, &text);
}

LRESULT get_item_text(const ListData& list, WPARAM index, LVITEMA* arg) {
    if (arg == nullptr) return 0;
    const std::string text = list.valid_item(index) ? text_of(list.items[index], arg->iSubItem) : std::string();
    return copy_ansi(text, arg->pszText, static_cast<size_t>(std::max(0, arg->cchTextMax)));
}

LRESULT get_item(const ListData& list, LVITEMA* arg) {
    if (arg == nullptr || arg->iItem < 0 || !list.valid_item(static_cast<WPARAM>(arg->iItem))) return FALSE;
    const Item& item = list.items[static_cast<size_t>(arg->iItem)];
    if (arg->mask & LVIF_TEXT) get_item_text(list, static_cast<WPARAM>(arg->iItem), arg);
    if (arg->mask & LVIF_PARAM) arg->lParam = item.param;
    if (arg->mask & LVIF_STATE) arg->state = item.state & arg->stateMask;
    return TRUE;
}

LRESULT ensure_visible(ListData& list, WPARAM index, bool partialOK) {
    if (!list.valid_item(index)) return FALSE;
    const int row = static_cast<int>(index);
    const int perPage = std::max(1, list.rows_per_page());
    const int roomBelow = client_height(list.self) - list.row_top(row);
    const bool partlyShown = roomBelow > 0 && roomBelow < kRowHeight;
    if (row < list.topIndex) {
        list.topIndex = row;
    } else if (row >= list.topIndex + perPage && !(partialOK && partlyShown)) {
        list.topIndex = row - perPage + 1;
    }
    list.clamp_scroll();
    return TRUE;
}

// LVM_GETSUBITEMRECT: `rect` comes in with the sub-item in `top` and the part in `left`.
LRESULT sub_item_rect(const ListData& list, WPARAM index, RECT* rect) {
    if (rect == nullptr || !list.valid_item(index)) return FALSE;
    const int subItem = rect->top;
    const int part = rect->left;
    const int column = list.column_of(subItem);
    if (column < 0) return FALSE;
    const int top = list.row_top(static_cast<int>(index));
    int left = list.column_left(column);
    int right = left + list.columns[static_cast<size_t>(column)].width;
    if (subItem == 0 && part == LVIR_BOUNDS) {
        left = list.column_left(0);
        right = left + list.content_width();
    }
    if (part == LVIR_ICON) right = left;
    *rect = RECT{left, top, right, top + kRowHeight};
    return TRUE;
}

LRESULT scroll(ListData& list, int dx, int dy) {
    list.scrollX += dx;
    list.topIndex += dy / kRowHeight;
    list.clamp_scroll();
    return TRUE;
}

struct Hit {
    int item = -1;
    int subItem = -1;
    int column = -1;
    bool onHeader = false;
};

Hit hit_test(const ListData& list, int x, int y) {
    Hit hit;
    hit.onHeader = y < kHeaderHeight;
    int left = list.column_left(0);
    for (size_t i = 0; i < list.columns.size(); ++i) {
        const int right = left + list.columns[i].width;
        if (x >= left && x < right) {
            hit.column = static_cast<int>(i);
            hit.subItem = list.columns[i].subItem;
        }
        left = right;
    }
    if (!hit.onHeader) {
        const int row = list.topIndex + (y - kHeaderHeight) / kRowHeight;
        if (row < static_cast<int>(list.items.size())) hit.item = row;
    }
    return hit;
}

POINT point_of(LPARAM lParam) {
    return POINT{static_cast<short>(LOWORD(lParam)), static_cast<short>(HIWORD(lParam))};
}

LRESULT double_click(const ListData& list, LPARAM lParam) {
    const POINT point = point_of(lParam);
    const Hit hit = hit_test(list, point.x, point.y);
    if (hit.onHeader) return 0;
    NMITEMACTIVATE activate{};
    activate.iItem = hit.item;
    activate.iSubItem = hit.subItem;
    activate.ptAction = point;
    notify_parent(list.self, NM_DBLCLK, activate.hdr);
    return 0;
}

LRESULT button_down(const ListData& list, LPARAM lParam) {
    const POINT point = point_of(lParam);
    const Hit hit = hit_test(list, point.x, point.y);
    auto window = find(list.self);
    if (!hit.onHeader || hit.column < 0 || has_style(*window, LVS_NOSORTHEADER)) return 0;
    NMLISTVIEW click{};
    click.iItem = -1;
    click.iSubItem = hit.column;
    click.ptAction = point;
    notify_parent(list.self, LVN_COLUMNCLICK, click.hdr);
    return 0;
}

LRESULT key_down(const ListData& list, WPARAM key) {
    NMLVKEYDOWN keyDown{};
    keyDown.wVKey = static_cast<WORD>(key);
    notify_parent(list.self, LVN_KEYDOWN, keyDown.hdr);
    return 0;
}

// Colours as drawn: CLR_NONE behind text shows the list's background; CLR_DEFAULT is the system's.
COLORREF drawn_bk(const ListData& list, COLORREF color) {
    if (color != CLR_NONE && color != CLR_DEFAULT) return color;
    return list.bkColor == CLR_NONE || list.bkColor == CLR_DEFAULT ? kWindowColor : list.bkColor;
}

COLORREF drawn_fg(COLORREF color) {
    return color == CLR_NONE || color == CLR_DEFAULT ? kWindowTextColor : color;
}

struct Colors {
    COLORREF text;
    COLORREF bk;
};

// Offers one stage to the parent; the handler's colours count when it answers CDRF_NEWFONT.
LRESULT custom_draw(const ListData& list, NMLVCUSTOMDRAW& draw, DWORD stage, Colors& colors) {
    draw.nmcd.dwDrawStage = stage;
    draw.clrText = colors.text;
    draw.clrTextBk = colors.bk;
    const LRESULT answer = notify_parent(list.self, NM_CUSTOMDRAW, draw.nmcd.hdr);
    if (answer & CDRF_NEWFONT) colors = Colors{draw.clrText, draw.clrTextBk};
    return answer;
}

std::vector<PaintedCell> paint_row(const ListData& list, NMLVCUSTOMDRAW& draw, size_t row) {
    const Item& item = list.items[row];
    draw.nmcd.dwItemSpec = row;
    draw.nmcd.lItemlParam = item.param;
    draw.nmcd.uItemState = (item.state & LVIS_SELECTED) ? CDIS_SELECTED : 0;
    draw.iSubItem = 0;
    RECT bounds{0, LVIR_BOUNDS, 0, 0};
    sub_item_rect(list, row, &bounds);
    draw.nmcd.rc = bounds;
    Colors rowColors{list.textColor, list.textBkColor};
    const LRESULT itemAnswer = custom_draw(list, draw, CDDS_ITEMPREPAINT, rowColors);
    std::vector<PaintedCell> cells;
    for (const Column& column : list.columns) {
        Colors colors = rowColors;
        if (itemAnswer & CDRF_NOTIFYSUBITEMDRAW) {
            draw.iSubItem = column.subItem;
            custom_draw(list, draw, CDDS_ITEMPREPAINT | CDDS_SUBITEM, colors);
        }
        const bool skipped = (itemAnswer & CDRF_SKIPDEFAULT) != 0;
        cells.push_back(PaintedCell{skipped ? std::string() : text_of(item, column.subItem), drawn_bk(list, colors.bk),
                                    drawn_fg(colors.text)});
    }
    return cells;
}

// The terminal shows the whole table, so a paint draws every row and every column.
void paint(ListData& list, HDC dc) {
    NMLVCUSTOMDRAW draw{};
    draw.nmcd.hdc = dc;
    GetClientRect(list.self, &draw.nmcd.rc);
    Colors listColors{list.textColor, list.textBkColor};
    const LRESULT answer = custom_draw(list, draw, CDDS_PREPAINT, listColors);
    list.painted.clear();
    for (size_t row = 0; row < list.items.size(); ++row) {
        if (answer & CDRF_NOTIFYITEMDRAW) {
            list.painted.push_back(paint_row(list, draw, row));
            continue;
        }
        std::vector<PaintedCell> cells;
        for (const Column& column : list.columns) {
            cells.push_back(PaintedCell{text_of(list.items[row], column.subItem), drawn_bk(list, list.textBkColor),
                                        drawn_fg(list.textColor)});
        }
        list.painted.push_back(cells);
    }
    if (answer & CDRF_NOTIFYPOSTPAINT) custom_draw(list, draw, CDDS_POSTPAINT, listColors);
}

LRESULT on_paint(ListData& list) {
    PAINTSTRUCT ps{};
    HDC dc = BeginPaint(list.self, &ps);
    paint(list, dc);
    EndPaint(list.self, &ps);
    return 0;
}

LRESULT set_color(ListData& list, COLORREF& color, LPARAM value) {
    color = static_cast<COLORREF>(value);
    invalidate(list.self);
    return TRUE;
}

LRESULT set_extended_style(ListData& list, WPARAM mask, LPARAM style) {
    const DWORD previous = list.exStyle;
    const DWORD bits = mask == 0 ? 0xFFFFFFFFu : static_cast<DWORD>(mask);
    list.exStyle = (previous & ~bits) | (static_cast<DWORD>(style) & bits);
    invalidate(list.self);
    return static_cast<LRESULT>(previous);
}

// Messages that change what the list shows; the list repaints after them.
LRESULT change(ListData& list, UINT message, WPARAM wParam, LPARAM lParam) {
    LRESULT result = 0;
    switch (message) {
    case LVM_INSERTCOLUMNA: result = insert_column(list, wParam, reinterpret_cast<const LVCOLUMNA*>(lParam)); break;
    case LVM_SETCOLUMNWIDTH:
        if (wParam >= list.columns.size()) return FALSE;
        list.columns[wParam].width = std::max(0, static_cast<int>(static_cast<short>(LOWORD(lParam))));
        result = TRUE;
        break;
    case LVM_INSERTITEMA: result = insert_item(list, item_arg(lParam)); break;
    case LVM_SETITEMA: result = set_item(list, index_of(item_arg(lParam)), item_arg(lParam)); break;
    case LVM_SETITEMTEXTA: result = set_item_text(list, wParam, item_arg(lParam)); break;
    case LVM_DELETEITEM:
        if (!list.valid_item(wParam)) return FALSE;
        list.items.erase(list.items.begin() + static_cast<ptrdiff_t>(wParam));
        result = TRUE;
        break;
    case LVM_DELETEALLITEMS:
        list.items.clear();
        result = TRUE;
        break;
    case LVM_ENSUREVISIBLE: result = ensure_visible(list, wParam, lParam != 0); break;
    case LVM_SCROLL: result = scroll(list, static_cast<int>(wParam), static_cast<int>(lParam)); break;
    default: break;
    }
    list.clamp_scroll();
    invalidate(list.self);
    return result;
}

LRESULT CALLBACK listview_proc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    // The record stays alive while the list notifies its parent, whatever the parent does.
    auto window = find(hwnd);
    ListData* list = window ? data_of<ListData>(*window) : nullptr;
    if (list == nullptr) return DefWindowProcA(hwnd, message, wParam, lParam);
    switch (message) {
    case LVM_INSERTCOLUMNA:
    case LVM_SETCOLUMNWIDTH:
    case LVM_INSERTITEMA:
    case LVM_SETITEMA:
    case LVM_SETITEMTEXTA:
    case LVM_DELETEITEM:
    case LVM_DELETEALLITEMS:
    case LVM_ENSUREVISIBLE:
    case LVM_SCROLL: return change(*list, message, wParam, lParam);
    case LVM_GETCOLUMNWIDTH: return wParam < list->columns.size() ? list->columns[wParam].width : 0;
    case LVM_GETITEMCOUNT: return static_cast<LRESULT>(list->items.size());
    case LVM_GETITEMA: return get_item(*list, reinterpret_cast<LVITEMA*>(lParam));
    case LVM_GETITEMTEXTA: return get_item_text(*list, wParam, reinterpret_cast<LVITEMA*>(lParam));
    case LVM_GETHEADER: return reinterpret_cast<LRESULT>(list->header);
    case LVM_GETSUBITEMRECT: return sub_item_rect(*list, wParam, reinterpret_cast<RECT*>(lParam));
    case LVM_GETTOPINDEX: return list->topIndex;
    case LVM_GETCOUNTPERPAGE: return list->rows_per_page();
    case LVM_GETEXTENDEDLISTVIEWSTYLE: return static_cast<LRESULT>(list->exStyle);
    case LVM_SETEXTENDEDLISTVIEWSTYLE: return set_extended_style(*list, wParam, lParam);
    case LVM_GETBKCOLOR: return static_cast<LRESULT>(list->bkColor);
    case LVM_SETBKCOLOR: return set_color(*list, list->bkColor, lParam);
    case LVM_GETTEXTCOLOR: return static_cast<LRESULT>(list->textColor);
    case LVM_SETTEXTCOLOR: return set_color(*list, list->textColor, lParam);
    case LVM_GETTEXTBKCOLOR: return static_cast<LRESULT>(list->textBkColor);
    case LVM_SETTEXTBKCOLOR: return set_color(*list, list->textBkColor, lParam);
    case WM_PAINT: return on_paint(*list);
    case WM_LBUTTONDBLCLK: return double_click(*list, lParam);
    case WM_LBUTTONDOWN: return button_down(*list, lParam);
    case WM_KEYDOWN: return key_down(*list, wParam);
    case WM_GETDLGCODE: return DLGC_WANTARROWS | DLGC_WANTCHARS;
    default: return DefWindowProcA(hwnd, message, wParam, lParam);
    }
}

std::unique_ptr<ClassData> create_list(Window& window, LPVOID) {
    auto list = std::make_unique<ListData>();
    list->self = window.handle;
    const int width = window.rect.right - window.rect.left;
    list->header = CreateWindowExA(0, WC_HEADERA, "", WS_CHILD | WS_VISIBLE, 0, 0, width, kHeaderHeight, window.handle,
                                   nullptr, window.instance, nullptr);
    return list;
}

// The header keeps no items of its own: they are the list's columns.
LRESULT CALLBACK header_proc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == HDM_GETITEMCOUNT) {
        const ListData* list = list_of(GetParent(hwnd));
        return list ? static_cast<LRESULT>(list->columns.size()) : -1;
    }
    return DefWindowProcA(hwnd, message, wParam, lParam);
}

std::unique_ptr<ClassData> no_data(Window&, LPVOID) {
    return nullptr;
}

}  // namespace

const WindowClass& listview_class() {
    static const WindowClass cls{WC_LISTVIEWA, listview_proc, create_list};
    return cls;
}

const WindowClass& header_class() {
    static const WindowClass cls{WC_HEADERA, header_proc, no_data};
    return cls;
}

std::optional<TableView> painted_table(HWND hwnd) {
    const ListData* list = list_of(hwnd);
    if (list == nullptr) return std::nullopt;
    TableView view;
    for (const Column& column : list->columns) view.columns.push_back(column.title);
    view.rows = list->painted;
    return view;
}

// A cell's middle; a row below the items or a column right of the columns gives where that cell
// would be. A point that a mouse message cannot carry (16 bits each way) is no cell.
std::optional<POINT> cell_point(HWND hwnd, int row, int column) {
    const ListData* list = list_of(hwnd);
    if (list == nullptr || row < 0 || column < 0 || list->columns.empty()) return std::nullopt;
    const bool pastColumns = static_cast<size_t>(column) >= list->columns.size();
    // Wide, so that a row or column far outside the list cannot overflow.
    const int64_t left = pastColumns ? int64_t{list->column_left(0)} + list->content_width() : list->column_left(column);
    const int64_t width = pastColumns ? kRowHeight : list->columns[static_cast<size_t>(column)].width;
    const int64_t x = left + width / 2;
    const int64_t y = kHeaderHeight + (int64_t{row} - list->topIndex) * kRowHeight + kRowHeight / 2;
    const auto carried = [](int64_t v) { return v >= INT16_MIN && v <= INT16_MAX; };
    if (!carried(x) || !carried(y)) return std::nullopt;
    return POINT{static_cast<LONG>(x), static_cast<LONG>(y)};
}

}  // namespace hostwin::user

// Windows of the host platform: creation and destruction, attributes, text, visibility, focus,
// message sending and the default window procedure.
#include <algorithm>
#include <cstring>
#include <map>

#include "simpc/text.h"
#include "simpc/transcript.h"
#include "user_internal.h"

namespace hostwin::user {
namespace {

// Every live window is keyed by its handle here, and a record leaves only in destroy_tree. The map
// keeps keys sorted and handles only grow, so all_windows returns windows oldest first.
std::map<HWND, std::shared_ptr<Window>>& table() {
    static std::map<HWND, std::shared_ptr<Window>> windows;
    return windows;
}

// Handle of the window with focus, or null. destroy_tree clears it when that window goes, and
// GetFocus still checks that it exists.
HWND g_focus = nullptr;
// Set only through set_shift_down and read only by GetKeyState.
bool g_shiftDown = false;

// Null and integer-atom names match nothing. Any other name is compared, ignoring case, with the
// seven built-in classes, and the first match wins.
const WindowClass* find_class(LPCSTR name) {
    if (name == nullptr || IS_INTRESOURCE(name)) return nullptr;
    for (const WindowClass* cls : {&button_class(), &edit_class(), &static_class(), &dialog_class(),
                                   &listview_class(), &header_class(), &progress_class()}) {
        if (simpc::same_ignoring_case(cls->name, name)) return cls;
    }
    return nullptr;
}

// The first handle is 0x10004, then 0x10008, and so on. A handle is never reused while the process
// runs.
HWND new_handle() {
    // Handle values grow, so that the table's order is the creation order.
    static uintptr_t next = 0x10000;
    next += 4;
    return reinterpret_cast<HWND>(next);
}

// Frame widths around the client area.
RECT frame_of(const Window& window) {
    // Each field holds the width of one side, not a coordinate. With WS_CAPTION and WS_THICKFRAME
    // the result is left 4, top 27, right 4, bottom 4; WS_EX_CLIENTEDGE adds 2 to every side. A
    // caption without a thick frame gives 1, 24, 1, 1.
    RECT frame{};
    auto widen = [&frame](LONG by) {
        frame.left += by;
        frame.top += by;
        frame.right += by;
        frame.bottom += by;
    };
    if (has_style(window, WS_THICKFRAME)) widen(4);
    if ((window.style & WS_CAPTION) == WS_CAPTION) {
        frame.top += 23;
        if (!has_style(window, WS_THICKFRAME)) widen(1);
    } else if (has_style(window, WS_BORDER)) {
        widen(1);
    }
    if (window.exStyle & WS_EX_CLIENTEDGE) widen(2);
    return frame;
}

void destroy_tree(const std::shared_ptr<Window>& window);

// Drops every copy of the handle from the parent's child list. A null or unknown parent leaves
// nothing to do.
void unlink_from_parent(const Window& window) {
    if (auto parent = find(window.parent)) {
        auto& siblings = parent->children;
        siblings.erase(std::remove(siblings.begin(), siblings.end(), window.handle), siblings.end());
    }
}

// The window gets WM_DESTROY before its children are destroyed, depth first, and WM_NCDESTROY
// after them. The table entry is erased last so that those messages still reach its procedure. The
// caller's shared_ptr keeps the record alive after the erase.
void destroy_tree(const std::shared_ptr<Window>& window) {
    SendMessageA(window->handle, WM_DESTROY, 0, 0);
    // Iterates a copy because each child's destroy_tree removes that child from this very vector.
    for (HWND child : std::vector<HWND>(window->children)) {
        if (auto record = find(child)) destroy_tree(record);
    }
    if (g_focus == window->handle) g_focus = nullptr;
    SendMessageA(window->handle, WM_NCDESTROY, 0, 0);
    unlink_from_parent(*window);
    table().erase(window->handle);
}

// ICON_BIG goes to slot 1 and any other value to slot 0. The icon that slot held before is
// returned.
LRESULT set_icon(Window& window, WPARAM which, LPARAM icon) {
    const size_t slot = which == ICON_BIG ? 1 : 0;
    HICON previous = window.icons[slot];
    window.icons[slot] = reinterpret_cast<HICON>(icon);
    return reinterpret_cast<LRESULT>(previous);
}

// What a person sees of a top-level window: its caption and the texts of its shown controls.
void record_window(const Window& window, const char* when) {
    // Only direct children count, in creation order, and only those that are visible and have
    // text.
    nlohmann::json texts = nlohmann::json::array();
    for (HWND child : window.children) {
        auto control = find(child);
        if (control && has_style(*control, WS_VISIBLE) && !control->text.empty()) texts.push_back(control->text);
    }
    simpc::record({{"ev", "window"}, {"when", when}, {"caption", window.text}, {"texts", std::move(texts)}});
}

// The window a person sees `hwnd` in, or null.
std::shared_ptr<Window> shown_top_level(HWND hwnd) {
    // Climbs child-to-parent links to the first window without WS_CHILD. A broken chain or a
    // hidden top window gives null; the visibility of the children on the way is not checked.
    auto window = find(hwnd);
    while (window && has_style(*window, WS_CHILD)) window = find(window->parent);
    return window && has_style(*window, WS_VISIBLE) ? window : nullptr;
}

// Returns the earlier visibility. Only a hidden-to-shown change invalidates, and only a top-level
// window that really changes state is recorded.
bool set_visible(Window& window, bool visible) {
    const bool was = has_style(window, WS_VISIBLE);
    if (visible) {
        window.style |= WS_VISIBLE;
        if (!was) invalidate(window.handle);
    } else {
        window.style &= ~static_cast<DWORD>(WS_VISIBLE);
    }
    if (was != visible && !has_style(window, WS_CHILD)) record_window(window, visible ? "shown" : "closed");
    return was;
}

}  // namespace

// Truncates to size - 1 bytes and always terminates. For example, "Hello" with size 4 copies "Hel"
// and returns 3, the count without the terminator. A null buffer or size 0 writes nothing and
// returns 0.
LRESULT copy_ansi(const std::string& text, LPSTR buffer, size_t size) {
    if (buffer == nullptr || size == 0) return 0;
    const std::string ansi = simpc::ansi_from_text(text);
    const size_t count = std::min(ansi.size(), size - 1);
    std::memcpy(buffer, ansi.data(), count);
    buffer[count] = '\0';
    return static_cast<LRESULT>(count);
}

std::shared_ptr<Window> find(HWND hwnd) {
    auto it = table().find(hwnd);
    return it == table().end() ? nullptr : it->second;
}

std::vector<std::shared_ptr<Window>> all_windows() {
    std::vector<std::shared_ptr<Window>> windows;
    for (const auto& entry : table()) windows.push_back(entry.second);
    return windows;
}

// True only when a chain of WS_CHILD links reaches `ancestor`. The walk stops with false at the
// first window without WS_CHILD, so an owned top-level window never counts.
bool is_descendant(HWND hwnd, HWND ancestor) {
    for (auto window = find(hwnd); window; window = find(window->parent)) {
        if (window->parent == ancestor && has_style(*window, WS_CHILD)) return true;
        if (!has_style(*window, WS_CHILD)) return false;
    }
    return false;
}

// Every bit asked for must be set, so a multi-bit mask passes only when it is complete; a mask of
// 0 always passes.
bool has_style(const Window& window, DWORD bits) {
    return (window.style & bits) == bits;
}

// Includes frame and class adjustments. For an unknown handle GetClientRect fails, the rectangle
// stays zero, and 0 is returned.
int client_width(HWND hwnd) {
    RECT client{};
    GetClientRect(hwnd, &client);
    return client.right;
}

int client_height(HWND hwnd) {
    RECT client{};
    GetClientRect(hwnd, &client);
    return client.bottom;
}

// Fills the header's sender fields and sends WM_NOTIFY synchronously with the control id in
// wParam. The parent's answer is returned, or 0 for an unknown control.
LRESULT notify_parent(HWND control, UINT code, NMHDR& header) {
    auto window = find(control);
    if (!window) return 0;
    header.hwndFrom = control;
    header.idFrom = static_cast<UINT_PTR>(window->id);
    header.code = code;
    return SendMessageA(window->parent, WM_NOTIFY, static_cast<WPARAM>(window->id), reinterpret_cast<LPARAM>(&header));
}

void command_parent(HWND control, WORD code) {
    auto window = find(control);
    if (!window) return;
    // WM_COMMAND carries the control id in the low word of wParam and the notification code in the
    // high word.
    SendMessageA(window->parent, WM_COMMAND, MAKELONG(window->id, code), reinterpret_cast<LPARAM>(control));
}

// Marks the whole subtree, so a parent's repaint never leaves a child stale.
void invalidate(HWND hwnd) {
    auto window = find(hwnd);
    if (!window) return;
    window->invalid = true;
    for (HWND child : window->children) invalidate(child);
}

void set_shift_down(bool down) {
    g_shiftDown = down;
}

}  // namespace hostwin::user

using namespace hostwin::user;

// A child window fails unless its parent exists. The window is in the table and its parent's child
// list before the class's create hook runs, so the hook can already look it up and message it. No
// WM_CREATE is sent here.
HWND WINAPI CreateWindowExA(DWORD exStyle, LPCSTR className, LPCSTR windowName, DWORD style, int x, int y,
                            int width, int height, HWND parent, HMENU menu, HINSTANCE instance, LPVOID param) {
    const WindowClass* cls = find_class(className);
    if (cls == nullptr) return nullptr;
    if ((style & WS_CHILD) && !find(parent)) return nullptr;
    auto window = std::make_shared<Window>();
    window->handle = new_handle();
    window->className = cls->name;
    window->text = simpc::text_from_ansi(windowName ? windowName : "");
    window->style = style;
    window->exStyle = exStyle;
    // For child windows the menu argument is the control id.
    window->id = (style & WS_CHILD) ? static_cast<int>(reinterpret_cast<intptr_t>(menu)) : 0;
    // An unknown parent becomes null. A top-level window keeps a known parent here but is never
    // added to that parent's child list.
    window->parent = find(parent) ? parent : nullptr;
    window->rect = RECT{x, y, x + width, y + height};
    window->proc = cls->proc;
    window->thread = hostwin::threads::current();
    window->instance = instance;
    window->invalid = true;
    table()[window->handle] = window;
    if (auto owner = find(window->parent); owner && (style & WS_CHILD)) owner->children.push_back(window->handle);
    window->data = cls->create(*window, param);
    return window->handle;
}

BOOL WINAPI DestroyWindow(HWND hWnd) {
    auto window = find(hWnd);
    if (!window) return FALSE;
    // The dialog hook and the "closed" transcript entry both run while the window still exists.
    if (is_dialog(*window)) dialog_hidden(hWnd);
    if (!has_style(*window, WS_CHILD) && has_style(*window, WS_VISIBLE)) record_window(*window, "closed");
    destroy_tree(window);
    return TRUE;
}

BOOL WINAPI IsWindow(HWND hWnd) {
    return find(hWnd) ? TRUE : FALSE;
}

HWND WINAPI GetParent(HWND hWnd) {
    auto window = find(hWnd);
    return window ? window->parent : nullptr;
}

// Searches direct children only and returns the first with a matching id.
HWND WINAPI GetDlgItem(HWND dialog, int id) {
    auto window = find(dialog);
    if (!window) return nullptr;
    for (HWND child : window->children) {
        if (find(child)->id == id) return child;
    }
    return nullptr;
}

int WINAPI GetDlgCtrlID(HWND hWnd) {
    auto window = find(hWnd);
    return window ? window->id : 0;
}

BOOL WINAPI ShowWindow(HWND hWnd, int showCommand) {
    auto window = find(hWnd);
    if (!window) return FALSE;
    // Minimize commands set WS_MINIMIZE, and SW_RESTORE or SW_SHOWNORMAL clear it. Every command
    // except SW_HIDE makes the window visible.
    const bool minimize = showCommand == SW_MINIMIZE || showCommand == SW_SHOWMINIMIZED ||
                          showCommand == SW_SHOWMINNOACTIVE;
    if (minimize) window->style |= WS_MINIMIZE;
    if (showCommand == SW_RESTORE || showCommand == SW_SHOWNORMAL) window->style &= ~static_cast<DWORD>(WS_MINIMIZE);
    const bool was = set_visible(*window, showCommand != SW_HIDE);
    // dialog_hidden runs only when a dialog that was shown is hidden.
    if (was && showCommand == SW_HIDE && is_dialog(*window)) dialog_hidden(hWnd);
    return was ? TRUE : FALSE;
}

BOOL WINAPI EnableWindow(HWND hWnd, BOOL enable) {
    auto window = find(hWnd);
    if (!window) return FALSE;
    const bool wasDisabled = has_style(*window, WS_DISABLED);
    // No change means no WM_ENABLE and no invalidation. Like the changed case, this returns
    // whether the window was disabled before.
    if (wasDisabled == !enable) return wasDisabled ? TRUE : FALSE;
    if (enable) {
        window->style &= ~static_cast<DWORD>(WS_DISABLED);
    } else {
        window->style |= WS_DISABLED;
    }
    SendMessageA(hWnd, WM_ENABLE, enable ? TRUE : FALSE, 0);
    invalidate(hWnd);
    return wasDisabled ? TRUE : FALSE;
}

BOOL WINAPI IsWindowEnabled(HWND hWnd) {
    auto window = find(hWnd);
    return window && !has_style(*window, WS_DISABLED) ? TRUE : FALSE;
}

// Any hidden window on the way up gives FALSE; the first visible top-level window gives TRUE. A
// parent missing from the table ends the walk with FALSE.
BOOL WINAPI IsWindowVisible(HWND hWnd) {
    for (auto window = find(hWnd); window; window = find(window->parent)) {
        if (!has_style(*window, WS_VISIBLE)) return FALSE;
        if (!has_style(*window, WS_CHILD)) return TRUE;
    }
    return FALSE;
}

BOOL WINAPI IsIconic(HWND hWnd) {
    auto window = find(hWnd);
    return window && has_style(*window, WS_MINIMIZE) ? TRUE : FALSE;
}

BOOL WINAPI SetWindowTextA(HWND hWnd, LPCSTR text) {
    if (!find(hWnd)) return FALSE;
    // Goes through WM_SETTEXT so that a class procedure can handle it. The transcript sees the
    // change only when the procedure returns nonzero and the window lies in a shown top-level
    // window.
    const BOOL set = SendMessageA(hWnd, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(text)) ? TRUE : FALSE;
    if (auto top = shown_top_level(hWnd); set && top) record_window(*top, "changed");
    return set;
}

int WINAPI GetWindowTextA(HWND hWnd, LPSTR text, int maxCount) {
    // The buffer is emptied first, so an unknown handle still leaves a terminated empty string.
    if (text != nullptr && maxCount > 0) text[0] = '\0';
    if (!find(hWnd) || text == nullptr || maxCount <= 0) return 0;
    return static_cast<int>(SendMessageA(hWnd, WM_GETTEXT, static_cast<WPARAM>(maxCount), reinterpret_cast<LPARAM>(text)));
}

int WINAPI GetWindowTextLengthA(HWND hWnd) {
    return find(hWnd) ? static_cast<int>(SendMessageA(hWnd, WM_GETTEXTLENGTH, 0, 0)) : 0;
}

LONG_PTR WINAPI GetWindowLongPtrA(HWND hWnd, int index) {
    auto window = find(hWnd);
    if (!window) return 0;
    switch (index) {
    case GWL_STYLE: return static_cast<LONG_PTR>(window->style);
    case GWL_EXSTYLE: return static_cast<LONG_PTR>(window->exStyle);
    case GWLP_WNDPROC: return reinterpret_cast<LONG_PTR>(window->proc);
    case GWLP_HINSTANCE: return reinterpret_cast<LONG_PTR>(window->instance);
    case GWLP_HWNDPARENT: return reinterpret_cast<LONG_PTR>(window->parent);
    case GWLP_ID: return window->id;
    case GWLP_USERDATA: return window->userData;
    // Any other index is a read through dialog_long, given no value pointer.
    default: return dialog_long(*window, index, nullptr);
    }
}

LONG_PTR WINAPI SetWindowLongPtrA(HWND hWnd, int index, LONG_PTR value) {
    auto window = find(hWnd);
    if (!window) return 0;
    // The old value is read before the switch changes anything. Indices left to dialog_long return
    // that call's result instead.
    LONG_PTR previous = GetWindowLongPtrA(hWnd, index);
    switch (index) {
    case GWL_STYLE:
        window->style = static_cast<DWORD>(value);
        // A style change invalidates the subtree but records no shown or closed event, even when
        // WS_VISIBLE flips.
        invalidate(hWnd);
        break;
    case GWL_EXSTYLE: window->exStyle = static_cast<DWORD>(value); break;
    case GWLP_WNDPROC: window->proc = reinterpret_cast<WNDPROC>(value); break;
    case GWLP_HINSTANCE: window->instance = reinterpret_cast<HINSTANCE>(value); break;
    case GWLP_ID: window->id = static_cast<int>(value); break;
    case GWLP_USERDATA: window->userData = value; break;
    default: return dialog_long(*window, index, &value);
    }
    return previous;
}

BOOL WINAPI GetClientRect(HWND hWnd, LPRECT rect) {
    auto window = find(hWnd);
    if (!window || rect == nullptr) return FALSE;
    const RECT frame = frame_of(*window);
    *rect = RECT{0, 0, 0, 0};
    // For a window from (0,0) to (300,200) with caption and thick frame, right = 300 - 4 - 4 = 292
    // and bottom = 200 - 27 - 4 = 169. Sizes smaller than the frame clamp to 0.
    rect->right = std::max<LONG>(0, window->rect.right - window->rect.left - frame.left - frame.right);
    rect->bottom = std::max<LONG>(0, window->rect.bottom - window->rect.top - frame.top - frame.bottom);
    if (window->data) window->data->adjust_client(*rect);
    return TRUE;
}

HWND WINAPI SetFocus(HWND hWnd) {
    // A null handle clears focus; an unknown handle fails with null and leaves focus alone.
    if (hWnd != nullptr && !find(hWnd)) return nullptr;
    HWND previous = g_focus;
    if (previous == hWnd) return previous;
    // The old window hears WM_KILLFOCUS, naming the new window, before g_focus moves.
    if (previous != nullptr) SendMessageA(previous, WM_KILLFOCUS, reinterpret_cast<WPARAM>(hWnd), 0);
    g_focus = hWnd;
    if (hWnd != nullptr) SendMessageA(hWnd, WM_SETFOCUS, reinterpret_cast<WPARAM>(previous), 0);
    return previous;
}

HWND WINAPI GetFocus() {
    return find(g_focus) ? g_focus : nullptr;
}

LRESULT WINAPI SendMessageA(HWND hWnd, UINT message, WPARAM wParam, LPARAM lParam) {
    auto window = find(hWnd);
    // Delivery is a direct, synchronous call to the procedure; an unknown handle or a null
    // procedure yields 0.
    return window ? CallWindowProcA(window->proc, hWnd, message, wParam, lParam) : 0;
}

LRESULT WINAPI CallWindowProcA(WNDPROC proc, HWND hWnd, UINT message, WPARAM wParam, LPARAM lParam) {
    return proc ? proc(hWnd, message, wParam, lParam) : 0;
}

LRESULT WINAPI DefWindowProcA(HWND hWnd, UINT message, WPARAM wParam, LPARAM lParam) {
    auto window = find(hWnd);
    if (!window) return 0;
    switch (message) {
    case WM_SETTEXT:
        // A null lParam sets the text to empty.
        window->text = simpc::text_from_ansi(lParam ? reinterpret_cast<LPCSTR>(lParam) : "");
        invalidate(hWnd);
        return TRUE;
    case WM_GETTEXT: return copy_ansi(window->text, reinterpret_cast<LPSTR>(lParam), wParam);
    case WM_GETTEXTLENGTH: return static_cast<LRESULT>(simpc::ansi_from_text(window->text).size());
    // The local shared_ptr keeps the record valid while DestroyWindow erases it.
    case WM_CLOSE: DestroyWindow(hWnd); return 0;
    case WM_SYSCOMMAND:
        // The low four bits of wParam are masked off before comparing with SC_CLOSE.
        if ((wParam & 0xFFF0) == SC_CLOSE) SendMessageA(hWnd, WM_CLOSE, 0, 0);
        return 0;
    case WM_PAINT: {
        PAINTSTRUCT paint{};
        // The BeginPaint and EndPaint pair is what clears the invalid flag, so a later
        // UpdateWindow does not paint again.
        BeginPaint(hWnd, &paint);
        EndPaint(hWnd, &paint);
        return 0;
    }
    case WM_ERASEBKGND:
    case WM_ICONERASEBKGND: return 1;
    case WM_SETICON: return set_icon(*window, wParam, lParam);
    case WM_GETICON: return reinterpret_cast<LRESULT>(window->icons[wParam == ICON_BIG ? 1 : 0]);
    case WM_SETFONT: window->font = reinterpret_cast<HFONT>(wParam); return 0;
    case WM_GETFONT: return reinterpret_cast<LRESULT>(window->font);
    default: return 0;
    }
}

BOOL WINAPI InvalidateRect(HWND hWnd, const RECT* /*rect*/, BOOL /*erase*/) {
    if (hWnd == nullptr) {
        // The rectangle and erase flag are ignored. A null handle marks every window.
        for (const auto& window : all_windows()) window->invalid = true;
        return TRUE;
    }
    if (!find(hWnd)) return FALSE;
    invalidate(hWnd);
    return TRUE;
}

BOOL WINAPI UpdateWindow(HWND hWnd) {
    auto window = find(hWnd);
    if (!window) return FALSE;
    // Paints synchronously, only when the window is invalid and it and all its ancestors are
    // visible.
    if (window->invalid && IsWindowVisible(hWnd)) SendMessageA(hWnd, WM_PAINT, 0, 0);
    return TRUE;
}

HDC WINAPI BeginPaint(HWND hWnd, LPPAINTSTRUCT paint) {
    // Drawing happens in the terminal, so every window shares one stand-in device context.
    static HDC__ screen{};
    auto window = find(hWnd);
    if (!window || paint == nullptr) return nullptr;
    // rcPaint is always the whole client rectangle.
    window->invalid = false;
    *paint = PAINTSTRUCT{};
    paint->hdc = &screen;
    paint->fErase = TRUE;
    GetClientRect(hWnd, &paint->rcPaint);
    return paint->hdc;
}

BOOL WINAPI EndPaint(HWND /*hWnd*/, const PAINTSTRUCT* /*paint*/) {
    return TRUE;
}

BOOL WINAPI DrawIcon(HDC dc, int /*x*/, int /*y*/, HICON icon) {
    // Only checks that both handles are non-null; nothing is drawn.
    return dc != nullptr && icon != nullptr ? TRUE : FALSE;
}

HICON WINAPI LoadIconA(HINSTANCE instance, LPCSTR name) {
    // Icons are never drawn here; a loaded icon is the resource's own handle.
    if (instance == nullptr) {
        static HICON__ applicationIcon{};
        // Without an instance, only IDI_APPLICATION yields an icon, the same one each time.
        return name == IDI_APPLICATION ? &applicationIcon : nullptr;
    }
    const LPCSTR kGroupIcon = MAKEINTRESOURCEA(14);
    return reinterpret_cast<HICON>(FindResourceA(instance, name, kGroupIcon));
}

int WINAPI GetSystemMetrics(int index) {
    switch (index) {
    // Fixed values; any index not listed gives 0.
    case SM_CXSCREEN: return 1920;
    case SM_CYSCREEN: return 1080;
    case SM_CXICON:
    case SM_CYICON: return 32;
    default: return 0;
    }
}

SHORT WINAPI GetKeyState(int virtualKey) {
    // The high bit reports a key held down.
    const bool down = virtualKey == VK_SHIFT && g_shiftDown;
    return down ? static_cast<SHORT>(0x8000) : 0;
}

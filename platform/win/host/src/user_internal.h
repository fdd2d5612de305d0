// The host window manager's own view of its windows, shared by the window, dialog, control and
// terminal parts of the host platform.
#pragma once

#include <array>
#include <memory>
#include <string>
#include <vector>

#include "threads_internal.h"
#include "winplat.h"

namespace hostwin::user {

// Per-class state of a window (a list's items, a progress bar's range, a dialog's manager data).
struct ClassData {
    virtual ~ClassData() = default;
    // Takes the window's own non-client parts (scroll bars) out of its client rectangle.
    virtual void adjust_client(RECT& /*client*/) const {}
};

struct Window {
    HWND handle = nullptr;
    std::string className;  // as registered
    std::string text;  // the machine's text; the A functions take and give it in ANSI
    DWORD style = 0;
    DWORD exStyle = 0;
    int id = 0;
    HWND parent = nullptr;  // the parent of a child, the owner of a pop-up
    std::vector<HWND> children;  // creation order, which is also the tab order
    RECT rect{};  // in the parent's client coordinates (screen for a top-level window)
    WNDPROC proc = nullptr;
    HINSTANCE instance = nullptr;
    LONG_PTR userData = 0;
    HFONT font = nullptr;
    std::array<HICON, 2> icons{};
    bool invalid = false;  // needs a WM_PAINT
    DWORD thread = 0;      // the thread that made it, whose queue gets its messages
    std::unique_ptr<ClassData> data;
};

// A window class: its procedure and the state a new window of it starts with.
struct WindowClass {
    const char* name;
    WNDPROC proc;
    std::unique_ptr<ClassData> (*create)(Window& window, LPVOID param);
};

// The built-in classes, each defined by its own part.
const WindowClass& button_class();
const WindowClass& edit_class();
const WindowClass& static_class();
const WindowClass& dialog_class();
const WindowClass& listview_class();
const WindowClass& header_class();
const WindowClass& progress_class();

// The window behind a handle, or null for an unknown or destroyed one. The shared pointer keeps
// the record alive while a caller uses it, even if the window is destroyed meanwhile.
std::shared_ptr<Window> find(HWND hwnd);

// Copies the machine's `text` in ANSI into a buffer of `size` bytes, cut to fit and terminated;
// the bytes copied without the null.
LRESULT copy_ansi(const std::string& text, LPSTR buffer, size_t size);
// All windows in creation order.
std::vector<std::shared_ptr<Window>> all_windows();
template <typename T>
T* data_of(const Window& window) {
    return dynamic_cast<T*>(window.data.get());
}
template <typename T>
T* data_of(HWND hwnd) {
    auto window = find(hwnd);
    return window ? data_of<T>(*window) : nullptr;
}

bool is_descendant(HWND hwnd, HWND ancestor);
// Own style bits, not the ancestors'.
bool has_style(const Window& window, DWORD bits);
int client_width(HWND hwnd);
int client_height(HWND hwnd);

// Sends WM_NOTIFY to the parent of `control` with `header` filled in for it.
LRESULT notify_parent(HWND control, UINT code, NMHDR& header);
// Sends WM_COMMAND with `code` to the parent of `control`.
void command_parent(HWND control, WORD code);

// Marks a window (and its children) for repainting.
void invalidate(HWND hwnd);
// The key state that GetKeyState reports, set when an input message is retrieved.
void set_shift_down(bool down);

// The dialog manager's data of a dialog window.
struct DialogData : ClassData {
    DLGPROC dlgProc = nullptr;
    LONG_PTR msgResult = 0;
    LONG_PTR user = 0;
    int defId = 0;  // set by DM_SETDEFID; 0: the template's default push button
    bool ended = false;
    INT_PTR result = 0;
    // What the person and the terminal have seen of it.
    bool announced = false;
    std::string lastDrawn;
    bool defaultCloseTried = false;
};

// Queues an input message made by the person, with the keyboard state it was made in.
void post_input(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam, bool shiftDown);
// The platform's warning sound for a refused key or close request.
void beep();

// Hooks into the dialog manager and the terminal.
bool is_dialog(const Window& window);
// The dialog's window data (DWLP_*): the previous value; sets it when `value` is given.
LONG_PTR dialog_long(Window& window, int index, const LONG_PTR* value);
void show_dialog(HWND dialog);           // a visible dialog at an idle moment: announce, draw
void dialog_hidden(HWND dialog);         // a shown dialog was hidden or is being destroyed
bool dialog_idle();                      // nothing queued: show dialogs and ask the person; false
                                         // when no dialog is there to act on

}  // namespace hostwin::user

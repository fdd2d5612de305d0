// The predefined controls "Button" (push buttons and check boxes), "Edit" and "Static".
#include "user_internal.h"

namespace hostwin::user {
namespace {

// Per-window state of a button. `check` holds what BM_SETCHECK last stored for a check-type button
// and starts unchecked. Clicks toggle it only for BS_AUTOCHECKBOX.
struct ButtonData : ClassData {
    WPARAM check = BST_UNCHECKED;
};

// These are the button types whose check state BM_GETCHECK reports and BM_SETCHECK stores. Push
// buttons and every other type leave the state alone.
bool has_check(DWORD type) {
    switch (type) {
    case BS_CHECKBOX:
    case BS_AUTOCHECKBOX:
    case BS_RADIOBUTTON:
    case BS_3STATE:
    case BS_AUTO3STATE:
    case BS_AUTORADIOBUTTON: return true;
    default: return false;
    }
}

// The answer to WM_GETDLGCODE. The dialog's Enter handling reads its push-button bits to tell
// whether the focus is on a push button.
LRESULT dialog_code(DWORD type) {
    if (type == BS_DEFPUSHBUTTON) return DLGC_BUTTON | DLGC_DEFPUSHBUTTON;
    if (type == BS_PUSHBUTTON) return DLGC_BUTTON | DLGC_UNDEFPUSHBUTTON;
    return DLGC_BUTTON;
}

// A click: an automatic check box toggles, then the parent hears BN_CLICKED.
void click(HWND hwnd, ButtonData& data, DWORD type) {
    if (type == BS_AUTOCHECKBOX) {
        data.check = data.check == BST_CHECKED ? BST_UNCHECKED : BST_CHECKED;
        invalidate(hwnd);
    }
    command_parent(hwnd, BN_CLICKED);
}

// A handle with no ButtonData goes to the default procedure. The type is the style's BS_TYPEMASK
// bits: a BS_AUTOCHECKBOX reports its state, while a BS_PUSHBUTTON always answers BST_UNCHECKED
// and ignores BM_SETCHECK.
LRESULT CALLBACK button_proc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    auto window = find(hwnd);
    ButtonData* data = window ? data_of<ButtonData>(*window) : nullptr;
    if (data == nullptr) return DefWindowProcA(hwnd, message, wParam, lParam);
    const DWORD type = window->style & BS_TYPEMASK;
    switch (message) {
    case BM_GETCHECK: return has_check(type) ? static_cast<LRESULT>(data->check) : BST_UNCHECKED;
    case BM_SETCHECK:
        if (has_check(type)) {
            data->check = wParam;
            invalidate(hwnd);
        }
        return 0;
    case BM_CLICK:
        // A disabled button gets no mouse input, so nothing clicks it.
        if (IsWindowEnabled(hwnd)) click(hwnd, *data, type);
        return 0;
    case WM_GETDLGCODE: return dialog_code(type);
    default: return DefWindowProcA(hwnd, message, wParam, lParam);
    }
}

std::unique_ptr<ClassData> create_button(Window&, LPVOID) {
    return std::make_unique<ButtonData>();
}

// The edit control only answers WM_GETDLGCODE. A multiline one also asks for all keys, so the
// dialog's key handling leaves Tab, Escape and Enter to it.
LRESULT CALLBACK edit_proc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_GETDLGCODE) {
        auto window = find(hwnd);
        const LRESULT multiline = window && has_style(*window, ES_MULTILINE) ? DLGC_WANTALLKEYS : 0;
        return DLGC_WANTCHARS | DLGC_HASSETSEL | DLGC_WANTARROWS | multiline;
    }
    return DefWindowProcA(hwnd, message, wParam, lParam);
}

// Edit and Static windows keep no class state, so data_of finds nothing for them.
std::unique_ptr<ClassData> no_data(Window&, LPVOID) {
    return nullptr;
}

}  // namespace

const WindowClass& button_class() {
    static const WindowClass cls{"Button", button_proc, create_button};
    return cls;
}

const WindowClass& edit_class() {
    static const WindowClass cls{"Edit", edit_proc, no_data};
    return cls;
}

// A text and nothing more: it takes no input.
const WindowClass& static_class() {
    static const WindowClass cls{"Static", DefWindowProcA, no_data};
    return cls;
}

}  // namespace hostwin::user

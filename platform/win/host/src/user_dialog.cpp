// Dialogs: the DLGTEMPLATEEX format of the program's resources, the dialog manager's default
// procedure, keyboard navigation (IsDialogMessage) and EndDialog.
#include <cstdio>
#include <optional>
#include <unistd.h>

#include "simpc/text.h"
#include "user_internal.h"

namespace hostwin::user {
namespace {

// Fixed dialog base units of the 9-point dialog font: 4 horizontal dialog units are 7 pixels and
// 8 vertical ones 15 pixels.
constexpr int kBaseUnitX = 7;
constexpr int kBaseUnitY = 15;

// Scales dialog units to pixels as units*base/per, rounded half away from zero. For example, 10
// horizontal units give 70, and (70+2)/4 = 18; -10 gives -18, so negative positions round the same
// way.
int to_pixels(int units, int base, int per) {
    const int scaled = units * base;
    return scaled >= 0 ? (scaled + per / 2) / per : -((-scaled + per / 2) / per);
}

// One control of the template. A non-empty creationData is handed to CreateWindowExA as its
// creation parameter.
struct ItemTemplate {
    DWORD style = 0;
    DWORD exStyle = 0;
    short x = 0, y = 0, cx = 0, cy = 0;
    DWORD id = 0;
    std::string className;
    std::string title;
    std::vector<BYTE> creationData;
};

// Coordinates are in dialog units and give the client area, not the outer window.
struct DialogTemplate {
    DWORD style = 0;
    DWORD exStyle = 0;
    short x = 0, y = 0, cx = 0, cy = 0;
    std::string title;
    std::vector<ItemTemplate> items;
};

// Reads the little-endian fields of a template; any read past the end marks it broken.
class TemplateReader {
public:
    // The reader does not copy the bytes, so `data` must outlive it.
    TemplateReader(const BYTE* data, size_t size) : data_(data), size_(size) {}

    bool ok() const { return ok_; }

    // On a short read it returns 0, and fail() parks the position at the end so every later read
    // fails too. Callers can therefore check ok() once after all fields instead of after each one.
    WORD word() {
        if (pos_ + 2 > size_) return fail();
        const WORD value = static_cast<WORD>(data_[pos_] | (data_[pos_ + 1] << 8));
        pos_ += 2;
        return value;
    }
    // The low word is read first. The two reads sit in separate statements because two word()
    // calls in one expression would be evaluated in unspecified order.
    DWORD dword() {
        const DWORD low = word();
        return low | (static_cast<DWORD>(word()) << 16);
    }
    short coordinate() { return static_cast<short>(word()); }

    // A zero-terminated UTF-16 string, in the ANSI form the A functions give.
    std::string text() {
        std::u16string units;
        // A missing terminator ends the loop through the failed read. The partial text is still
        // converted, but ok() then rejects the template.
        for (WORD ch = word(); ok_ && ch != 0; ch = word()) units += static_cast<char16_t>(ch);
        return simpc::ansi_from_text(simpc::utf8_from_utf16(units));
    }
    // A name or an ordinal (0xFFFF followed by the number), or nothing (0x0000).
    std::string name_or_ordinal(std::optional<WORD>& ordinal) {
        // The first word is peeked without advancing, so a name is read whole by text(). A leading
        // 0x0000 gives an empty string and no ordinal.
        ordinal.reset();
        if (pos_ + 2 > size_) return fail(), std::string();
        const WORD first = static_cast<WORD>(data_[pos_] | (data_[pos_ + 1] << 8));
        if (first == 0xFFFF) {
            // Skips the 0xFFFF marker; the next word is the ordinal.
            word();
            ordinal = word();
            return {};
        }
        return text();
    }
    std::vector<BYTE> bytes(size_t count) {
        // A count past the end fails the reader and yields no bytes.
        if (pos_ + count > size_) return fail(), std::vector<BYTE>();
        std::vector<BYTE> out(data_ + pos_, data_ + pos_ + count);
        pos_ += count;
        return out;
    }
    // Rounds the position up to a multiple of 4 counted from the template's start: 22 becomes 24
    // and 24 stays. Landing beyond the size makes the next read fail.
    void align_dword() { pos_ = (pos_ + 3) & ~static_cast<size_t>(3); }

private:
    // Returns the WORD so word() can `return fail()`. Parking pos_ at size_ keeps every further
    // read failing.
    WORD fail() {
        ok_ = false;
        pos_ = size_;
        return 0;
    }

    const BYTE* data_;
    size_t size_;
    size_t pos_ = 0;
    bool ok_ = true;
};

// The predefined control classes that a template names by ordinal.
std::string class_of_ordinal(WORD ordinal) {
    switch (ordinal) {
    case 0x0080: return "Button";
    case 0x0081: return "Edit";
    case 0x0082: return "Static";
    default: return "#" + std::to_string(ordinal);
    }
}

// Each item starts on a 4-byte boundary. A title given as an ordinal leaves `title` empty. The
// creation data's byte count is the word just before it.
ItemTemplate read_item(TemplateReader& in) {
    in.align_dword();
    ItemTemplate item;
    in.dword();  // help id
    item.exStyle = in.dword();
    item.style = in.dword();
    item.x = in.coordinate();
    item.y = in.coordinate();
    item.cx = in.coordinate();
    item.cy = in.coordinate();
    item.id = in.dword();
    std::optional<WORD> ordinal;
    item.className = in.name_or_ordinal(ordinal);
    if (ordinal) item.className = class_of_ordinal(*ordinal);
    item.title = in.name_or_ordinal(ordinal);
    item.creationData = in.bytes(in.word());
    return item;
}

std::optional<DialogTemplate> parse_template(const BYTE* data, size_t size) {
    TemplateReader in(data, size);
    DialogTemplate dialog;
    // The version word is read before the signature word. If either does not match, or the header
    // runs short, there is no template.
    if (in.word() != 1 || in.word() != 0xFFFF) return std::nullopt;  // only DLGTEMPLATEEX
    in.dword();  // help id
    dialog.exStyle = in.dword();
    dialog.style = in.dword();
    // The item count sits between the styles and the coordinates. Items are read only after the
    // header, menu, class, title and font are skipped.
    const WORD count = in.word();
    dialog.x = in.coordinate();
    dialog.y = in.coordinate();
    dialog.cx = in.coordinate();
    dialog.cy = in.coordinate();
    std::optional<WORD> ordinal;
    in.name_or_ordinal(ordinal);  // menu
    in.name_or_ordinal(ordinal);  // class: every dialog here is of the dialog manager's class
    dialog.title = in.text();
    // The font block is present only with these style bits. Its fields are skipped because the
    // base units here are fixed.
    if (dialog.style & (DS_SETFONT | DS_FIXEDSYS)) {
        in.word();   // point size
        in.word();   // weight
        in.bytes(2); // italic, character set
        in.text();   // face name
    }
    // Reading stops at the first overrun, and the whole template is then rejected.
    for (WORD i = 0; i < count && in.ok(); ++i) dialog.items.push_back(read_item(in));
    return in.ok() ? std::optional<DialogTemplate>(std::move(dialog)) : std::nullopt;
}

// Converts by corners rather than by size, so the right edge rounds from x+cx. For example, x=5
// and cx=50 give left (35+2)/4 = 9 and right (385+2)/4 = 96, a width of 87.
RECT to_pixels(short x, short y, short cx, short cy) {
    return RECT{to_pixels(x, kBaseUnitX, 4), to_pixels(y, kBaseUnitY, 8), to_pixels(x + cx, kBaseUnitX, 4),
                to_pixels(y + cy, kBaseUnitY, 8)};
}

// The template's size is the client area's; the window grows by its frame.
void fit_client(HWND dialog, const RECT& client) {
    // The window was created with the client size as its outer size. The shortfall of the real
    // client area is added to right and bottom: if a 200-pixel-wide template leaves a client of
    // 190, right grows by 10.
    auto window = find(dialog);
    RECT now{};
    GetClientRect(dialog, &now);
    window->rect.right += (client.right - client.left) - now.right;
    window->rect.bottom += (client.bottom - client.top) - now.bottom;
}

// Controls are made in template order, which becomes the child order and so the tab order. The
// first failure returns nullptr, leaving the caller to destroy the dialog with any controls
// already made.
HWND create_controls(HWND dialog, const DialogTemplate& dialogTemplate, HINSTANCE instance) {
    for (const ItemTemplate& item : dialogTemplate.items) {
        const RECT r = to_pixels(item.x, item.y, item.cx, item.cy);
        // WS_CHILD is always added, and the control id travels in the menu argument cut to 16
        // bits.
        HWND control = CreateWindowExA(item.exStyle, item.className.c_str(), item.title.c_str(), item.style | WS_CHILD,
                                       r.left, r.top, r.right - r.left, r.bottom - r.top, dialog,
                                       reinterpret_cast<HMENU>(static_cast<intptr_t>(static_cast<WORD>(item.id))),
                                       instance, item.creationData.empty() ? nullptr : const_cast<BYTE*>(item.creationData.data()));
        if (control == nullptr) return nullptr;
    }
    return dialog;
}

HWND create_dialog(const DialogTemplate& dialogTemplate, HINSTANCE instance, HWND parent, DLGPROC dialogProc,
                   LPARAM initParam) {
    const RECT client = to_pixels(dialogTemplate.x, dialogTemplate.y, dialogTemplate.cx, dialogTemplate.cy);
    // WS_VISIBLE is masked off so the controls and WM_INITDIALOG come before the dialog is shown.
    // The bit is honoured at the end.
    HWND dialog = CreateWindowExA(dialogTemplate.exStyle, dialog_class().name, dialogTemplate.title.c_str(),
                                  dialogTemplate.style & ~static_cast<DWORD>(WS_VISIBLE), client.left, client.top,
                                  client.right - client.left, client.bottom - client.top, parent, nullptr, instance, nullptr);
    if (dialog == nullptr) return nullptr;
    fit_client(dialog, client);
    // Until this line dlgProc is null, so messages sent during creation reach only the default
    // handling.
    data_of<DialogData>(dialog)->dlgProc = dialogProc;
    // Without DS_NOFAILCREATE a control that cannot be made fails the whole dialog.
    if (create_controls(dialog, dialogTemplate, instance) == nullptr) {
        DestroyWindow(dialog);
        return nullptr;
    }
    // The first tab stop is also WM_INITDIALOG's wParam.
    HWND firstStop = GetNextDlgTabItem(dialog, nullptr, FALSE);
    const LRESULT setFocus = SendMessageA(dialog, WM_INITDIALOG, reinterpret_cast<WPARAM>(firstStop), initParam);
    // The dialog procedure may destroy the dialog while handling WM_INITDIALOG.
    if (!IsWindow(dialog)) return nullptr;
    // A nonzero answer from WM_INITDIALOG asks for the focus on the first tab stop.
    if (setFocus && firstStop != nullptr) SetFocus(firstStop);
    if (dialogTemplate.style & WS_VISIBLE) ShowWindow(dialog, SW_SHOWNORMAL);
    return dialog;
}

// ESC, the close box and an Enter on nothing all end up as a click on a control; a disabled
// control refuses it with a beep.
void click(HWND dialog, int id, bool post) {
    // With no child of that id, for example IDCANCEL without a Cancel button, the command is still
    // delivered with a null control handle.
    HWND control = GetDlgItem(dialog, id);
    if (control != nullptr && !IsWindowEnabled(control)) {
        beep();
        return;
    }
    const WPARAM wParam = static_cast<WPARAM>(MAKELONG(id, BN_CLICKED));
    const LPARAM lParam = reinterpret_cast<LPARAM>(control);
    // WM_CLOSE posts the command, so it arrives later through the queue. The key handling sends it
    // at once.
    if (post) {
        PostMessageA(dialog, WM_COMMAND, wParam, lParam);
    } else {
        SendMessageA(dialog, WM_COMMAND, wParam, lParam);
    }
}

// An answer without DC_HASDEFID, such as 0, falls back to IDOK.
int default_id(HWND dialog) {
    const LRESULT def = SendMessageA(dialog, DM_GETDEFID, 0, 0);
    return HIWORD(def) == DC_HASDEFID ? LOWORD(def) : IDOK;
}

// Returns the first child, in child order, that is a BS_DEFPUSHBUTTON, or 0 when there is none.
int template_default_id(const Window& dialog) {
    for (HWND child : dialog.children) {
        auto control = find(child);
        if (control->className == button_class().name && (control->style & BS_TYPEMASK) == BS_DEFPUSHBUTTON) {
            return control->id;
        }
    }
    return 0;
}

LRESULT default_dialog_proc(const Window& dialog, DialogData& data, UINT message, WPARAM wParam, LPARAM lParam) {
    HWND hwnd = dialog.handle;
    switch (message) {
    case WM_CLOSE: click(hwnd, IDCANCEL, true); return 0;
    case DM_GETDEFID: {
        // Setting the default id to 0 with DM_SETDEFID returns to the template's default button.
        const int id = data.defId ? data.defId : template_default_id(dialog);
        // For example, id 1 gives MAKELONG(1, DC_HASDEFID). With no id the answer is 0, so
        // default_id picks IDOK.
        return id ? MAKELONG(id, DC_HASDEFID) : 0;
    }
    case DM_SETDEFID: data.defId = static_cast<int>(wParam); return TRUE;
    case WM_NEXTDLGCTL: {
        // A nonzero LOWORD(lParam) means wParam is the target handle. Otherwise a nonzero wParam
        // walks backward from the focus.
        HWND target = LOWORD(lParam) ? reinterpret_cast<HWND>(wParam) : GetNextDlgTabItem(hwnd, GetFocus(), wParam != 0);
        if (target != nullptr) SetFocus(target);
        return 0;
    }
    case WM_INITDIALOG: return 0;
    default: return DefWindowProcA(hwnd, message, wParam, lParam);
    }
}

// The dialog procedure's answer is the message's result for these; for the others it only says
// whether the message was handled, and the result is DWLP_MSGRESULT.
bool returns_directly(UINT message) {
    return message == WM_INITDIALOG || message == WM_QUERYDRAGICON;
}

LRESULT CALLBACK dialog_window_proc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    auto window = find(hwnd);  // kept alive even if the dialog procedure destroys the dialog
    DialogData* data = window ? data_of<DialogData>(*window) : nullptr;
    if (data == nullptr) return DefWindowProcA(hwnd, message, wParam, lParam);
    if (data->dlgProc != nullptr) {
        // Cleared first so a result left over from an earlier message is not returned for this
        // one.
        data->msgResult = 0;
        const INT_PTR handled = data->dlgProc(hwnd, message, wParam, lParam);
        if (handled) return returns_directly(message) ? handled : data->msgResult;
        // An unhandled message after which the dialog no longer exists skips the default handling.
        if (!IsWindow(hwnd)) return 0;
    }
    return default_dialog_proc(*window, *data, message, wParam, lParam);
}

std::unique_ptr<ClassData> create_dialog_data(Window&, LPVOID) {
    return std::make_unique<DialogData>();
}

bool handle_dialog_key(HWND dialog, const MSG& msg) {
    // The focused window's code decides which keys it keeps. For example, a multiline edit's
    // DLGC_WANTALLKEYS leaves every key to it.
    const LRESULT code = SendMessageA(msg.hwnd, WM_GETDLGCODE, msg.wParam, reinterpret_cast<LPARAM>(&msg));
    if (code & DLGC_WANTALLKEYS) return false;
    switch (msg.wParam) {
    case VK_TAB:
        if (code & DLGC_WANTTAB) return false;
        // Holding Shift walks backward. When there is no stop, the focus stays where it is.
        if (HWND next = GetNextDlgTabItem(dialog, GetFocus(), GetKeyState(VK_SHIFT) < 0)) SetFocus(next);
        return true;
    case VK_ESCAPE: click(dialog, IDCANCEL, false); return true;
    case VK_RETURN: {
        // A focused push button takes Enter itself; otherwise the default button does.
        const bool onPushButton = (code & (DLGC_DEFPUSHBUTTON | DLGC_UNDEFPUSHBUTTON)) != 0;
        click(dialog, onPushButton ? GetDlgCtrlID(msg.hwnd) : default_id(dialog), false);
        return true;
    }
    default: return false;
    }
}

}  // namespace

const WindowClass& dialog_class() {
    static const WindowClass cls{"#32770", dialog_window_proc, create_dialog_data};
    return cls;
}

// Only windows made with the dialog class carry DialogData.
bool is_dialog(const Window& window) {
    return data_of<DialogData>(window) != nullptr;
}

LONG_PTR dialog_long(Window& window, int index, const LONG_PTR* value) {
    DialogData* data = data_of<DialogData>(window);
    // A window without dialog data, or an unknown index, gives 0 and changes nothing.
    if (data == nullptr) return 0;
    LONG_PTR previous = 0;
    switch (index) {
    case DWLP_MSGRESULT:
        previous = data->msgResult;
        if (value) data->msgResult = *value;
        break;
    case DWLP_DLGPROC:
        previous = reinterpret_cast<LONG_PTR>(data->dlgProc);
        if (value) data->dlgProc = reinterpret_cast<DLGPROC>(*value);
        break;
    case DWLP_USER:
        previous = data->user;
        if (value) data->user = *value;
        break;
    default: break;
    }
    return previous;
}

void beep() {
    // The BEL byte is written only when stdout is a terminal, so redirected output gets none.
    if (isatty(STDOUT_FILENO)) {
        std::fputc('\a', stdout);
        std::fflush(stdout);
    }
}

}  // namespace hostwin::user

using namespace hostwin::user;

HWND WINAPI CreateDialogParamA(HINSTANCE instance, LPCSTR templateName, HWND parent, DLGPROC dialogProc,
                               LPARAM initParam) {
    const LPCSTR kDialogType = MAKEINTRESOURCEA(5);
    HRSRC resource = FindResourceA(instance, templateName, kDialogType);
    if (resource == nullptr) return nullptr;
    const auto* data = static_cast<const BYTE*>(LockResource(LoadResource(instance, resource)));
    if (data == nullptr) return nullptr;
    // SizeofResource bounds the reader, so a truncated resource fails to parse rather than being
    // read past its end.
    auto dialogTemplate = parse_template(data, SizeofResource(instance, resource));
    if (!dialogTemplate) return nullptr;
    return create_dialog(*dialogTemplate, instance, parent, dialogProc, initParam);
}

BOOL WINAPI IsDialogMessageA(HWND dialog, LPMSG msg) {
    if (msg == nullptr || !find(dialog)) return FALSE;
    // A message for a window outside the dialog returns FALSE, so the caller dispatches it itself.
    if (msg->hwnd != dialog && !is_descendant(msg->hwnd, dialog)) return FALSE;
    // Keys the dialog takes are not dispatched. Everything else is translated and dispatched here,
    // so TRUE tells the caller not to dispatch it again.
    if (msg->message == WM_KEYDOWN && handle_dialog_key(dialog, *msg)) return TRUE;
    TranslateMessage(msg);
    DispatchMessageA(msg);
    return TRUE;
}

BOOL WINAPI EndDialog(HWND dialog, INT_PTR result) {
    DialogData* data = data_of<DialogData>(dialog);
    if (data == nullptr) return FALSE;
    // The dialog is only marked, given its result and hidden; it is not destroyed here.
    data->ended = true;
    data->result = result;
    ShowWindow(dialog, SW_HIDE);
    return TRUE;
}

HWND WINAPI GetNextDlgTabItem(HWND dialog, HWND control, BOOL previous) {
    auto window = find(dialog);
    if (!window) return nullptr;
    const std::vector<HWND>& kids = window->children;
    const size_t count = kids.size();
    // The walk starts at the dialog's child that holds `control`.
    size_t start = count;
    // The last matching child wins. If none matches, start stays equal to count.
    for (size_t i = 0; i < count; ++i) {
        if (kids[i] == control || is_descendant(control, kids[i])) start = i;
    }
    for (size_t step = 1; step <= count; ++step) {
        size_t i;
        if (start == count) {
            // With no start, forward visits 0 to count-1 and backward count-1 to 0. For example,
            // with 3 children, backward gives 2, 1, 0.
            i = previous ? count - step : step - 1;
        } else {
            // The walk wraps and visits the start last. For example, with 3 children and start 1,
            // forward gives 2, 0, 1.
            i = previous ? (start + count - step) % count : (start + step) % count;
        }
        auto kid = find(kids[i]);
        if (has_style(*kid, WS_TABSTOP) && has_style(*kid, WS_VISIBLE) && !has_style(*kid, WS_DISABLED)) return kids[i];
    }
    // When no child is an enabled, visible tab stop, `control` comes back unchanged, possibly
    // null.
    return control;
}

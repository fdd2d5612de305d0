// The person at the screen: once nothing is left to do, the shown dialog gets the next action of
// the script (or of a person at the terminal), turned into the messages the platform would make.
#include <charconv>
#include <cstdio>
#include <string>

#include "commctrl_internal.h"
#include "simpc/machine.h"
#include "simpc/person.h"
#include "user_internal.h"

namespace hostwin::user {
namespace {

// The person finds the box by what it says, as anyone at the screen would.
constexpr const char* kRebootCaption = "Reboot";

const std::vector<std::string>& choices() {
    static const std::vector<std::string> all{"ok", "close", "esc", "reboot", "tab", "shift-tab", "dblclick:ROW:COL"};
    return all;
}

// A person can only use what is shown and enabled.
std::string usable(HWND control, const char* what) {
    if (control == nullptr) return std::string("the dialog has no ") + what;
    if (!IsWindowVisible(control)) return std::string("the ") + what + " is hidden";
    if (!IsWindowEnabled(control)) return std::string("the ") + what + " is disabled";
    return {};
}

std::string click(HWND control, const char* what) {
    std::string fault = usable(control, what);
    if (fault.empty()) post_input(control, BM_CLICK, 0, 0, false);
    return fault;
}

// The first child of the dialog that shows `caption`; null when none does.
HWND control_captioned(HWND dialog, const std::string& caption) {
    const auto window = find(dialog);
    if (!window) return nullptr;
    for (HWND child : window->children) {
        const auto control = find(child);
        if (control && control->text == caption) return child;
    }
    return nullptr;
}

// Keys go to the window with the keyboard focus, so that the message loop sees them first.
std::string press_key(HWND dialog, WPARAM key, bool shift) {
    HWND focus = GetFocus();
    HWND target = focus != nullptr && (focus == dialog || is_descendant(focus, dialog)) ? focus : dialog;
    post_input(target, WM_KEYDOWN, key, 1, shift);
    return {};
}

HWND list_of_dialog(HWND dialog) {
    auto window = find(dialog);
    for (HWND child : window->children) {
        if (painted_table(child)) return child;
    }
    return nullptr;
}

// One whole number of "ROW:COL"; null when there is none. One beyond int is no cell of any list,
// as a negative one is not.
const char* read_number(const char* begin, const char* end, int& value) {
    const auto [next, fault] = std::from_chars(begin, end, value);
    if (fault == std::errc::invalid_argument) return nullptr;
    if (fault == std::errc::result_out_of_range) value = -1;
    return next;
}

std::string double_click(HWND dialog, const std::string& cell) {
    const char* const end = cell.data() + cell.size();
    int row = 0;
    int column = 0;
    const char* colon = read_number(cell.data(), end, row);
    const char* last = colon != nullptr && colon != end && *colon == ':' ? read_number(colon + 1, end, column) : nullptr;
    if (last != end) return "expected dblclick:ROW:COL";
    HWND list = list_of_dialog(dialog);
    std::string fault = usable(list, "table");
    if (!fault.empty()) return fault;
    auto point = cell_point(list, row, column);
    if (!point) return "no such cell";
    post_input(list, WM_LBUTTONDBLCLK, 0, MAKELONG(point->x, point->y), false);
    return {};
}

// Empty when the action was turned into input, else what is wrong with it.
std::string perform(HWND dialog, const std::string& action) {
    const std::string dblclick = "dblclick:";
    if (action == "ok") return click(GetDlgItem(dialog, IDOK), "OK button");
    if (action == "reboot") return click(control_captioned(dialog, kRebootCaption), "Reboot box");
    if (action == "close") {
        post_input(dialog, WM_SYSCOMMAND, SC_CLOSE, 0, false);
        return {};
    }
    if (action == "esc") return press_key(dialog, VK_ESCAPE, false);
    if (action == "tab") return press_key(dialog, VK_TAB, false);
    if (action == "shift-tab") return press_key(dialog, VK_TAB, true);
    if (action.compare(0, dblclick.size(), dblclick) == 0) return double_click(dialog, action.substr(dblclick.size()));
    return "not a dialog action";
}

// With nobody left to act, the close box is used. A dialog that refuses it (its CANCEL button is
// disabled) would stay open for ever; the person then ends the program as the task list would.
void act_by_default(HWND dialog, DialogData& data) {
    if (!data.defaultCloseTried) {
        data.defaultCloseTried = true;
        post_input(dialog, WM_SYSCOMMAND, SC_CLOSE, 0, false);
        return;
    }
    std::fprintf(stderr, "simpc: the dialog refuses to close and nobody is left to act; ending the program\n");
    PostQuitMessage(1);
}

void act(HWND dialog) {
    const std::string prompt = "Dialog \"" + find(dialog)->text + "\": what does the person do?";
    for (;;) {
        auto action = simpc::next_action("dialog", prompt, choices());
        if (!action) {
            act_by_default(dialog, *data_of<DialogData>(dialog));
            return;
        }
        const std::string fault = perform(dialog, *action);
        if (fault.empty()) return;
        std::fprintf(stderr, "simpc: script error: dialog action \"%s\": %s\n",
                     simpc::printable(*action, simpc::kShownActionLimit).c_str(), fault.c_str());
    }
}

}  // namespace

bool dialog_idle() {
    HWND active = nullptr;
    for (const auto& window : all_windows()) {
        if (is_dialog(*window) && window->thread == threads::current() && IsWindowVisible(window->handle)) {
            show_dialog(window->handle);
            active = window->handle;
        }
    }
    if (active == nullptr) return false;
    act(active);
    return true;
}

}  // namespace hostwin::user

// Message boxes: shown to the person of the simulated PC, answered from the script or at the
// terminal, recorded in the transcript.
#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "winplat.h"
#include "simpc/machine.h"
#include "simpc/person.h"
#include "simpc/text.h"
#include "simpc/transcript.h"

namespace {

struct Button {
    const char* word;
    int id;
};

struct ButtonSet {
    UINT type;
    std::vector<Button> buttons;
};

const std::vector<ButtonSet>& button_sets() {
    static const std::vector<ButtonSet> sets = {
        {MB_OK, {{"ok", IDOK}}},
        {MB_OKCANCEL, {{"ok", IDOK}, {"cancel", IDCANCEL}}},
        {MB_YESNOCANCEL, {{"yes", IDYES}, {"no", IDNO}, {"cancel", IDCANCEL}}},
        {MB_YESNO, {{"yes", IDYES}, {"no", IDNO}}},
    };
    return sets;
}

// The buttons of a box; a button set the programs never ask for shows OK.
const std::vector<Button>& buttons_of(UINT type) {
    for (const auto& set : button_sets()) {
        if (set.type == (type & 0xF)) return set.buttons;
    }
    return button_sets().front().buttons;
}

const Button& default_button(const std::vector<Button>& buttons, UINT type) {
    const size_t index = (type & MB_DEFBUTTON2) != 0 ? 1 : 0;
    return buttons[index < buttons.size() ? index : 0];
}

std::string shown_box(const std::string& caption, const std::string& text, const std::vector<Button>& buttons) {
    std::string box = "[" + caption + "]\n" + text + "\n";
    for (const auto& button : buttons) box += std::string("  <") + button.word + ">";
    return box;
}

}  // namespace

int WINAPI MessageBoxA(HWND hWnd, LPCSTR lpText, LPCSTR lpCaption, UINT uType) {
    const std::string caption = lpCaption != nullptr ? simpc::text_from_ansi(lpCaption) : "Error";
    const std::string text = simpc::text_from_ansi(lpText != nullptr ? lpText : "");
    const auto& buttons = buttons_of(uType);
    std::vector<std::string> words;
    for (const auto& button : buttons) words.push_back(button.word);

    const Button* answer = &default_button(buttons, uType);
    nlohmann::json event = {{"ev", "msgbox"}, {"caption", caption}, {"text", text}, {"type", uType},
                            {"owner", hWnd != nullptr ? "dialog" : "none"}};
    if (const auto action = simpc::next_action("msgbox", shown_box(caption, text, buttons), words)) {
        const auto chosen = std::find_if(buttons.begin(), buttons.end(),
                                         [&](const Button& b) { return *action == b.word; });
        if (chosen != buttons.end()) {
            answer = &*chosen;
        } else {
            std::fprintf(stderr, "simpc: script: \"%s\" is not a button of the message box \"%s\"; taking %s\n",
                         simpc::printable(*action, simpc::kShownActionLimit).c_str(), caption.c_str(),
                         answer->word);
            event["scriptError"] = *action;
        }
    }
    event["answer"] = answer->word;
    simpc::record(std::move(event));
    return answer->id;
}

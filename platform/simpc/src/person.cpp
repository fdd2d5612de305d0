#include "simpc/person.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <deque>
#include <iostream>
#include <sstream>
#include <unistd.h>

#include "internal.h"
#include "simpc/text.h"

namespace simpc {
namespace {

std::deque<std::string>& script() {
    static std::deque<std::string> actions;
    return actions;
}

std::string lower_trimmed(const std::string& text) {
    const auto first = text.find_first_not_of(" \t\r\n");
    if (first == std::string::npos) return "";
    std::string word = text.substr(first, text.find_last_not_of(" \t\r\n") - first + 1);
    return fold_case(word);
}

bool all_digits(const std::string& text) {
    return !text.empty() && std::all_of(text.begin(), text.end(), [](unsigned char c) { return std::isdigit(c); });
}

// "dblclick:ROW:COL" accepts "dblclick:3:1".
bool matches(const std::string& choice, const std::string& word) {
    const std::string placeholder = ":ROW:COL";
    if (choice.size() <= placeholder.size() || choice.compare(choice.size() - placeholder.size(), placeholder.size(), placeholder) != 0) {
        return choice == word;
    }
    const std::string head = choice.substr(0, choice.size() - placeholder.size() + 1);
    if (word.compare(0, head.size(), head) != 0) return false;
    const std::string numbers = word.substr(head.size());
    const auto colon = numbers.find(':');
    return colon != std::string::npos && all_digits(numbers.substr(0, colon)) && all_digits(numbers.substr(colon + 1));
}

std::string joined(const std::vector<std::string>& choices) {
    std::string text;
    for (const auto& choice : choices) text += (text.empty() ? "" : ", ") + choice;
    return text;
}

std::optional<std::string> ask_at_terminal(const std::string& prompt, const std::vector<std::string>& choices) {
    // Stdio, so that the prompts are not taken for the program's output.
    std::fprintf(stderr, "%s\n", prompt.c_str());
    for (;;) {
        std::fprintf(stderr, "[%s]> ", joined(choices).c_str());
        std::fflush(stderr);
        std::string line;
        if (!std::getline(std::cin, line)) return std::nullopt;
        const std::string word = lower_trimmed(line);
        if (std::any_of(choices.begin(), choices.end(), [&](const std::string& c) { return matches(c, word); })) {
            return word;
        }
        std::fprintf(stderr, "\"%s\" is not one of the choices.\n", word.c_str());
    }
}

}  // namespace

namespace internal {

void start_person(const std::string& text) {
    script().clear();
    std::istringstream actions(text);
    std::string action;
    while (std::getline(actions, action, ',')) {
        action = lower_trimmed(action);
        if (!action.empty()) script().push_back(action);
    }
}

}  // namespace internal

std::optional<std::string> next_action(const std::string& asker, const std::string& prompt,
                                       const std::vector<std::string>& choices) {
    if (!script().empty()) {
        std::string action = script().front();
        script().pop_front();
        return action;
    }
    if (!person_at_terminal()) return std::nullopt;
    return ask_at_terminal("-- " + asker + " --\n" + prompt, choices);
}

bool person_at_terminal() {
    return isatty(STDIN_FILENO) != 0;
}

}  // namespace simpc

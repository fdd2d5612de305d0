// The person at the screen: answers from the script, else from a terminal, else the default.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

namespace simpc {

// The next action for `asker` ("msgbox" or "dialog"). `prompt` is shown when a person at a
// terminal is asked; `choices` lists the actions that make sense there (a choice such as
// "dblclick:ROW:COL" stands for any numbers in place of ROW and COL). Script actions come back
// as written, in lower case, whether or not they are among the choices: the asker judges them.
// nullopt: the script is used up and nobody is at a terminal (or the terminal's input ended), so
// the caller takes its default.
std::optional<std::string> next_action(const std::string& asker, const std::string& prompt,
                                       const std::vector<std::string>& choices);
bool person_at_terminal();

// How much of a script's action a script error quotes: a long or binary action stays one short line.
inline constexpr size_t kShownActionLimit = 60;

}  // namespace simpc

// The built-in command interpreter: "/C" with taskkill or START, output redirected to NUL.
#include <algorithm>

#include "processes_internal.h"
#include "simpc/text.h"

namespace simpc::proc {
namespace {

struct Word {
    std::string text;
    bool quoted = false;         // it began with a quote
};

// Blanks separate words; quotes group and are removed.
std::vector<Word> words_of(const std::string& command) {
    std::vector<Word> words;
    bool inWord = false, quoted = false;
    for (const char c : command) {
        if ((c == ' ' || c == '\t') && !quoted) {
            inWord = false;
            continue;
        }
        if (!inWord) words.push_back({"", c == '"'});
        inWord = true;
        if (c == '"') {
            quoted = !quoted;
        } else {
            words.back().text += c;
        }
    }
    return words;
}

bool is_blank(char c) {
    return c == ' ' || c == '\t';
}

// Takes the redirections ("[1|2]>target") out of `command` and applies them to `cmd`.
// False, with a message, for a target other than NUL.
bool redirect(ProcState& cmd, std::string& command) {
    std::string kept;
    bool quoted = false;
    for (size_t i = 0; i < command.size(); ++i) {
        const char c = command[i];
        if (c == '"') quoted = !quoted;
        if (c != '>' || quoted) {
            kept += c;
            continue;
        }
        Stream stream = Stream::out;
        const bool handleGiven = !kept.empty() && (kept.back() == '1' || kept.back() == '2') &&
                                 (kept.size() == 1 || is_blank(kept[kept.size() - 2]));
        if (handleGiven) {
            stream = kept.back() == '2' ? Stream::err : Stream::out;
            kept.pop_back();
        }
        if (i + 1 < command.size() && command[i + 1] == '>') ++i;  // appending to NUL is the same
        const size_t begin = std::min(command.find_first_not_of(" \t", i + 1), command.size());
        const size_t end = std::min(command.find_first_of(" \t", begin), command.size());
        const std::string target = command.substr(begin, end - begin);
        if (!same_ignoring_case(target, "NUL")) {
            console_line(cmd, Stream::err,
                         "The simulated command interpreter redirects output only to NUL, not to \"" +
                             target + "\".");
            return false;
        }
        (stream == Stream::out ? cmd.outToNul : cmd.errToNul) = true;
        i = end - 1;
    }
    command = kept;
    return true;
}

// Running processes from `rootPid` down, children before their parents.
std::vector<Process> tree_of(const Process& root) {
    std::vector<Process> order{root};
    const auto running = running_processes();
    for (size_t i = 0; i < order.size(); ++i) {
        for (const Process& p : running) {
            if (p.parentPid == order[i].pid && p.pid != root.pid) order.push_back(p);
        }
    }
    std::reverse(order.begin(), order.end());
    return order;
}

// Ends one process as taskkill does; false when it is refused.
bool end_process(const ProcState& cmd, const Process& target, bool tree) {
    if (!target.openable) {
        console_line(cmd, Stream::err,
                     "ERROR: The process with PID " + std::to_string(target.pid) + " could not be terminated.");
        console_line(cmd, Stream::err, "Reason: Access is denied.");
        return false;
    }
    if (!terminate_process(target.pid, 1)) return true;  // ended meanwhile
    console_line(cmd, Stream::out,
                 tree ? "SUCCESS: The process with PID " + std::to_string(target.pid) +
                            " (child process of PID " + std::to_string(target.parentPid) +
                            ") has been terminated."
                      : "SUCCESS: The process \"" + target.name + "\" with PID " +
                            std::to_string(target.pid) + " has been terminated.");
    return true;
}

uint32_t usage_error(const ProcState& cmd, const std::string& text) {
    console_line(cmd, Stream::err, text);
    console_line(cmd, Stream::err, "Type \"TASKKILL /?\" for usage.");
    return 1;
}

// taskkill /im NAME [/im NAME...] [/t] [/f]: ends the processes of those names (with /t their
// child processes too). Both ways of ending are forced here.
uint32_t taskkill(const ProcState& cmd, const std::vector<Word>& args) {
    std::vector<std::string> images;
    bool tree = false;
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i].text;
        if ((same_ignoring_case(arg, "/im") || same_ignoring_case(arg, "-im")) && i + 1 < args.size()) {
            images.push_back(args[++i].text);
        } else if (same_ignoring_case(arg, "/t") || same_ignoring_case(arg, "-t")) {
            tree = true;
        } else if (!same_ignoring_case(arg, "/f") && !same_ignoring_case(arg, "-f")) {
            return usage_error(cmd, "ERROR: Invalid argument/option - '" + arg + "'.");
        }
    }
    if (images.empty()) return usage_error(cmd, "ERROR: Invalid syntax. /IM was not specified.");

    uint32_t exitCode = 0;
    for (const std::string& image : images) {
        std::vector<Process> matches;
        for (const Process& p : running_processes()) {
            if (same_ignoring_case(p.name, image) && p.pid != cmd.info.pid) matches.push_back(p);
        }
        if (matches.empty()) {
            console_line(cmd, Stream::err, "ERROR: The process \"" + image + "\" not found.");
            exitCode = 128;
        }
        for (const Process& match : matches) {
            for (const Process& target : tree ? tree_of(match) : std::vector<Process>{match}) {
                if (!end_process(cmd, target, tree) && exitCode == 0) exitCode = 1;
            }
        }
    }
    return exitCode;
}

std::string quoted_if_blank(const std::string& word) {
    return word.find_first_of(" \t") == std::string::npos ? word : "\"" + word + "\"";
}

// START ["title"] [/options] PROGRAM [arguments]: starts the program and does not wait for it.
uint32_t start(const ProcState& cmd, const std::vector<Word>& args) {
    size_t i = 0;
    if (i < args.size() && args[i].quoted) ++i;  // the window title
    while (i < args.size() && args[i].text.starts_with('/')) ++i;
    if (i == args.size()) {
        console_line(cmd, Stream::err, "The simulated command interpreter's START needs a program to start.");
        return 1;
    }
    const std::string& program = args[i].text;
    std::string commandLine = "\"" + program + "\"";
    for (++i; i < args.size(); ++i) commandLine += " " + quoted_if_blank(args[i].text);

    StartRequest request;
    request.commandLine = commandLine;
    request.parentPid = cmd.info.pid;
    const Started started = start_process(request);
    if (started.pid != 0) return 0;
    console_line(cmd, Stream::err,
                 started.error == 2 ? "The system cannot find the file " + program + "."
                                    : program + " cannot be started (error " + std::to_string(started.error) + ").");
    return 1;
}

}  // namespace

uint32_t run_cmd(ProcState& cmd, const std::string& arguments) {
    // Switches up to "/C"; the command is everything after it.
    std::string command;
    for (size_t pos = 0;;) {
        pos = arguments.find_first_not_of(" \t", pos);
        if (pos == std::string::npos || arguments[pos] != '/') {
            console_line(cmd, Stream::err, "The simulated command interpreter runs only \"/C command\".");
            return 1;
        }
        const size_t end = std::min(arguments.find_first_of(" \t", pos), arguments.size());
        if (same_ignoring_case(arguments.substr(pos, end - pos), "/C")) {
            command = arguments.substr(end);
            break;
        }
        pos = end;
    }
    if (!redirect(cmd, command)) return 1;

    const auto commandWords = words_of(command);
    if (commandWords.empty()) return 0;
    const std::string& name = commandWords.front().text;
    const std::vector<Word> args(commandWords.begin() + 1, commandWords.end());
    if (same_ignoring_case(name, "taskkill") || same_ignoring_case(name, "taskkill.exe")) return taskkill(cmd, args);
    if (same_ignoring_case(name, "start")) return start(cmd, args);
    console_line(cmd, Stream::err,
                 "'" + name + "' is not a command the simulated command interpreter runs (it runs taskkill and START).");
    return 1;
}

}  // namespace simpc::proc

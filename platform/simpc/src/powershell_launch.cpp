// The built-in powershell.exe's arguments, the two shapes its command takes to launch the removal
// script (start a second powershell.exe, or run the script), and that script's removal pipelines.
#include "simpc/powershell.h"

#include "powershell_internal.h"
#include "processes_internal.h"
#include "simpc/paths.h"
#include "simpc/text.h"

namespace simpc {
namespace {

using namespace ps;

// --- Paths --------------------------------------------------------------------------------------

std::string joined_path(const PathNames& path) {
    // Every path is rebuilt on drive C: the names are joined by single backslashes after "C:\", so
    // {"Windows", "System32"} gives "C:\Windows\System32" and an empty list gives "C:\" alone.
    std::string text = "C:\\";
    for (size_t i = 0; i < path.names.size(); ++i) text += (i ? "\\" : "") + path.names[i];
    return text;
}

// What Get-Location shows for a current folder: no closing backslash but at the drive's root.
Text location_text(const std::string& currentDir) {
    std::string path = currentDir;
    // The size test keeps the drive root's backslash: "C:\Tools\" becomes "C:\Tools", while "C:\"
    // (three characters) stays as it is.
    if (path.size() > 3 && path.ends_with('\\')) path.pop_back();
    return utf16_from_utf8(path);
}

std::string with_backslash(std::string path) {
    if (!path.ends_with('\\')) path += '\\';
    return path;
}

// --- powershell.exe's own arguments --------------------------------------------------------------

// The command after "-Command" (or after the options, where it is implied), its arguments joined
// by single blanks. nullopt for -File, -EncodedCommand, an unknown option, no command, or "-"
// (the command from standard input).
std::optional<Text> command_text(std::string_view arguments) {
    // Options are read until the first word that does not start with "-". That word, or the word
    // after -Command, starts the command. For "-NoProfile -ExecutionPolicy Bypass -Command &
    // {...}", the value "Bypass" is skipped and the command starts at "&".
    const std::vector<std::string> words = proc::split_argument_text(arguments);
    size_t i = 0;
    for (; i < words.size() && words[i].starts_with('-'); ++i) {
        // The option is compared without its dash and without regard to case, so "-command" and
        // "-Command" both match.
        const Text option = utf16_from_utf8(std::string_view(words[i]).substr(1));
        if (same(option, u"Command")) {
            ++i;
            break;
        }
        if (is_one_of(option, {u"NoLogo", u"NoExit", u"Sta", u"Mta", u"NoProfile", u"NonInteractive"})) continue;
        if (!is_one_of(option, {u"ExecutionPolicy", u"WindowStyle", u"InputFormat", u"OutputFormat"})) {
            return std::nullopt;
        }
        // Options that take a value step over it here, and the loop's own ++i moves past it. A
        // value option given as the last word has no value, and is refused.
        if (++i == words.size()) return std::nullopt;
    }
    if (i == words.size() || words[i] == "-") return std::nullopt;
    std::string command = words[i];
    // The words after the command's first word are joined with single blanks, so the original
    // spacing between them is not kept.
    for (++i; i < words.size(); ++i) command += " " + words[i];
    return utf16_from_utf8(command);
}

// --- The first shape: start another powershell.exe ----------------------------------------------

// "$name = Get-Location": sets the variable to the location.
bool assign_location(const Statement& statement, const Text& location, Variables& variables) {
    // Only the exact three-token form "$name = Get-Location" is accepted. Any other statement
    // before Start-Process makes start_shape fail.
    if (statement.size() != 3 || !is_variable(statement[0]) || statement[1].type != TokenType::assign ||
        !is_word(statement[2], u"Get-Location")) {
        return false;
    }
    // The key is folded so that value_of can find "$Loc" and "$loc" as the same variable.
    variables[fold(statement[0].parts[0].text)] = location;
    return true;
}

// Start-Process [-FilePath] powershell.exe [-ArgumentList] "..." [-Wait] [-WindowStyle s] [-Verb v]
std::optional<PowerShellRun> read_start_process(const Statement& statement, const Variables& variables,
                                           const std::string& currentDir) {
    if (statement.empty() || !is_word(statement[0], u"Start-Process")) return std::nullopt;
    std::optional<Text> file, argumentList, verb, windowStyle;
    std::vector<Text> positional;
    for (size_t i = 1; i < statement.size(); ++i) {
        const Token& token = statement[i];
        if (token.type == TokenType::word) {
            // Bare words are kept in their order, with their variables put in, until the named
            // parameters are known.
            positional.push_back(value_of(token, variables));
            continue;
        }
        // -Wait takes no value, so nothing is consumed after it.
        if (is_parameter(token, u"Wait")) continue;
        std::optional<Text>* named = is_parameter(token, u"FilePath")       ? &file
                                     : is_parameter(token, u"ArgumentList") ? &argumentList
                                     : is_parameter(token, u"Verb")         ? &verb
                                     : is_parameter(token, u"WindowStyle")  ? &windowStyle
                                                                            : nullptr;
        // Rejected here: an unknown parameter, one given twice, or one with no word after it. For
        // example, "-Verb RunAs -Verb Open" fails on the second -Verb.
        if (named == nullptr || named->has_value() || ++i == statement.size() ||
            statement[i].type != TokenType::word) {
            return std::nullopt;
        }
        *named = value_of(statement[i], variables);
    }
    // Positional words take the places that the named ones left: the file, then the arguments.
    for (Text& word : positional) {
        // A third positional word has no place left, so the whole statement is refused.
        std::optional<Text>* place = !file ? &file : !argumentList ? &argumentList : nullptr;
        if (place == nullptr) return std::nullopt;
        *place = std::move(word);
    }
    if (!file || !argumentList) return std::nullopt;
    // The file is compared by name without regard to case, either as a bare name or as the full
    // PowerShell path.
    if (!is_one_of(*file, {u"powershell", u"powershell.exe", utf16_from_utf8(proc::kPowerShellPath)})) {
        return std::nullopt;
    }
    if (verb && !is_one_of(*verb, {u"RunAs", u"Open"})) return std::nullopt;
    if (windowStyle && !is_one_of(*windowStyle, {u"Normal", u"Hidden", u"Minimized", u"Maximized"})) {
        return std::nullopt;
    }
    // A command line ends at its first NUL.
    const Text commandLine = argumentList->substr(0, argumentList->find(u'\0'));
    PowerShellRun run;
    run.kind = PowerShellRun::Kind::startPowerShell;
    run.arguments = utf8_from_utf16(commandLine);
    // An elevated program starts in the system folder.
    run.currentDir = verb && same(*verb, u"RunAs") ? kSystemFolder : currentDir;
    return run;
}

// & { assignments of the location; Start-Process ... }
std::optional<PowerShellRun> start_shape(const Tokens& tokens, const std::string& currentDir) {
    // Line-end tokens before "&" and after the closing brace are trimmed, so a command wrapped in
    // blank lines still matches.
    auto first = tokens.begin();
    auto last = tokens.end();
    while (first != last && first->type == TokenType::end) ++first;
    while (last != first && (last - 1)->type == TokenType::end) --last;
    if (last - first < 3 || first->type != TokenType::call || (first + 1)->type != TokenType::open ||
        (last - 1)->type != TokenType::close) {
        return std::nullopt;
    }
    const auto body = statements(first + 2, last - 1);
    if (!body || body->empty()) return std::nullopt;
    Variables variables;
    // The location is worked out once, so every assigned variable holds the same text, with no
    // trailing backslash except at the root.
    const Text location = location_text(currentDir);
    // Every statement but the last must assign the location, and the last must be the
    // Start-Process call.
    for (size_t i = 0; i + 1 < body->size(); ++i) {
        if (!assign_location((*body)[i], location, variables)) return std::nullopt;
    }
    return read_start_process(body->back(), variables, currentDir);
}

// --- The second shape: run the script -----------------------------------------------------------

// Set-Location [-Path | -LiteralPath] <folder>: true for that shape, whether or not the folder
// exists; the location changes only when it does.
bool set_location(const Statement& statement, std::string& location, const FolderTest& isFolder) {
    // The function returns false only when the statement is not Set-Location. A Set-Location with
    // a wrong shape or a missing folder still returns true, so script_shape goes on with the
    // location unchanged.
    if (statement.empty() || !is_word(statement[0], u"Set-Location")) return false;
    size_t at = 1;
    // The folder is the third token only in the three-token form with -Path or -LiteralPath.
    // Otherwise it is expected as the second token.
    if (statement.size() == 3 && (is_parameter(statement[1], u"Path") || is_parameter(statement[1], u"LiteralPath"))) {
        at = 2;
    }
    if (statement.size() != at + 1 || statement[at].type != TokenType::word) return true;  // it fails
    // No variables are known here, so any variable in the folder text becomes empty.
    const auto names = path_names(utf8_from_utf16(value_of(statement[at], {})), location);
    if (!names) return true;
    const std::string folder = joined_path(*names);
    // Only an existing folder is kept. It is stored with a trailing backslash, the same form that
    // read_powershell_command passes in.
    if (isFolder(folder)) location = with_backslash(folder);
    return true;
}

// "& '<path>'", "& "<path>"" or a bare path: the full path of the script it runs.
std::optional<std::string> script_statement(const Statement& statement, const std::string& location) {
    // A leading call operator "&" changes the rule: the path after it must be in single or double
    // quotes. Without "&", the path must be a bare word. Mixed quoting is refused in both cases.
    const bool called = !statement.empty() && statement[0].type == TokenType::call;
    if (statement.size() < (called ? 2u : 1u)) return std::nullopt;
    const Token& name = statement[called ? 1 : 0];
    const bool quoted = name.quoting == Quoting::single || name.quoting == Quoting::doubled;
    if (name.type != TokenType::word || (called ? !quoted : name.quoting != Quoting::bare)) return std::nullopt;
    // What follows is handed to the script as its arguments.
    for (size_t i = called ? 2 : 1; i < statement.size(); ++i) {
        // The script's arguments may only be words or parameters. A pipe or a brace after the path
        // refuses the statement.
        if (statement[i].type != TokenType::word && statement[i].type != TokenType::parameter) return std::nullopt;
    }
    const std::string path = utf8_from_utf16(value_of(name, {}));
    // A name without a folder is looked up as a command, not in the current location.
    if (path.find_first_of("\\/:") == std::string::npos) return std::nullopt;
    const auto names = path_names(path, location);
    // A path that resolves to the drive root has no file name, so it is refused.
    if (!names || names->names.empty()) return std::nullopt;
    const std::string& file = names->names.back();
    const std::string extension = ".ps1";
    // The size test comes before substr, so names shorter than ".ps1" are refused without being
    // cut. The extension is matched without regard to case.
    if (file.size() < extension.size() || !same_ignoring_case(file.substr(file.size() - extension.size()), extension)) {
        return std::nullopt;
    }
    return joined_path(*names);
}

std::optional<PowerShellRun> script_shape(const Tokens& tokens, const std::string& currentDir,
                                          const FolderTest& isFolder) {
    // All statements but the last must be Set-Location statements, and they are applied in order.
    // The last statement names the script, relative to the location they leave.
    const auto list = statements(tokens.begin(), tokens.end());
    if (!list || list->empty()) return std::nullopt;
    std::string location = currentDir;
    for (size_t i = 0; i + 1 < list->size(); ++i) {
        if (!set_location((*list)[i], location, isFolder)) return std::nullopt;
    }
    const auto script = script_statement(list->back(), location);
    if (!script) return std::nullopt;
    PowerShellRun run;
    run.kind = PowerShellRun::Kind::runScript;
    run.scriptPath = *script;
    return run;
}

// --- The script file ----------------------------------------------------------------------------

Text script_text(std::string_view bytes) {
    // The byte order mark chooses the decoding. The lambda starts at byte 2 to skip the mark and
    // drops an odd last byte, so FF FE 41 00 gives "A".
    const auto utf16 = [&](bool bigEndian) {
        Text text;
        for (size_t i = 2; i + 1 < bytes.size(); i += 2) {
            const auto first = static_cast<unsigned char>(bytes[i]);
            const auto second = static_cast<unsigned char>(bytes[i + 1]);
            text += static_cast<char16_t>(bigEndian ? first << 8 | second : second << 8 | first);
        }
        return text;
    };
    // The UTF-8 mark is checked first. Text with no mark is read as ANSI.
    if (bytes.starts_with("\xEF\xBB\xBF")) return utf16_from_utf8(bytes.substr(3));
    if (bytes.starts_with("\xFF\xFE")) return utf16(false);
    if (bytes.starts_with("\xFE\xFF")) return utf16(true);
    return utf16_from_ansi(bytes);
}

bool is_instance_id(const Token& token) {
    // The check compares the raw written text without regard to case, so "$_.instanceid" matches,
    // but spacing or quoting that changes the raw text does not.
    return token.type == TokenType::word && same(token.raw, u"$_.InstanceId");
}

// Get-PnpDevice | Where-Object { $_.InstanceId -like <pattern> } | ForEach-Object { pnputil /remove-device $_.InstanceId }
std::optional<Text> removal_pattern(const Statement& s) {
    // The expected pipeline has exactly 15 tokens. The pattern is token 6, the word after -like or
    // -ilike.
    if (s.size() != 15) return std::nullopt;
    const bool shape =
        is_word(s[0], u"Get-PnpDevice") && s[1].type == TokenType::pipe && is_word(s[2], u"Where-Object") &&
        s[3].type == TokenType::open && is_instance_id(s[4]) &&
        (is_parameter(s[5], u"like") || is_parameter(s[5], u"ilike")) && s[6].type == TokenType::word &&
        s[7].type == TokenType::close && s[8].type == TokenType::pipe && is_word(s[9], u"ForEach-Object") &&
        s[10].type == TokenType::open && (is_word(s[11], u"pnputil") || is_word(s[11], u"pnputil.exe")) &&
        is_word(s[12], u"/remove-device") && is_instance_id(s[13]) && s[14].type == TokenType::close;
    if (!shape) return std::nullopt;
    return value_of(s[6], {});
}

}  // namespace

PowerShellRun read_powershell_command(std::string_view arguments, const std::string& currentDir,
                                      const FolderTest& isFolder) {
    // When the arguments carry no usable command, or it does not tokenize, the default
    // PowerShellRun is returned.
    const auto command = command_text(arguments);
    const auto tokens = command ? tokenize(*command) : std::nullopt;
    if (!tokens) return {};
    const std::string location = with_backslash(currentDir);
    // The start shape is tried first. The script shape is tried only when that fails.
    if (auto run = start_shape(*tokens, location)) return *run;
    if (auto run = script_shape(*tokens, location, isFolder)) return *run;
    return {};
}

// The two shapes are chained. The outer command must start another powershell.exe, and its
// argument list is read as a second command line in the folder that the outer run gives (the
// system folder for RunAs). That second command line must run a script.
std::optional<std::string> removal_script_path(std::string_view params, const std::string& currentDir,
                                               const FolderTest& isFolder) {
    const PowerShellRun outer = read_powershell_command(params, currentDir, isFolder);
    if (outer.kind != PowerShellRun::Kind::startPowerShell) return std::nullopt;
    const PowerShellRun inner = read_powershell_command(outer.arguments, outer.currentDir, isFolder);
    if (inner.kind != PowerShellRun::Kind::runScript) return std::nullopt;
    return inner.scriptPath;
}

// Each statement that has the removal shape adds its pattern, in script order. Other statements
// are skipped, and a script that fails to tokenize or to split into statements gives an empty
// list.
std::vector<std::string> removal_patterns(std::string_view script) {
    const auto tokens = tokenize(script_text(script));
    const auto list = tokens ? statements(tokens->begin(), tokens->end()) : std::nullopt;
    std::vector<std::string> patterns;
    if (!list) return patterns;
    for (const Statement& statement : *list) {
        if (const auto pattern = removal_pattern(statement)) patterns.push_back(utf8_from_utf16(*pattern));
    }
    return patterns;
}

}  // namespace simpc

#include "simpc/powershell.h"

#include <algorithm>
#include <map>

#include "processes_internal.h"
#include "simpc/disk.h"
#include "simpc/text.h"

namespace simpc {
namespace {

using Text = std::u16string;
using TextView = std::u16string_view;

// --- Characters -------------------------------------------------------------------------------

bool is_single_quote(char16_t c) {
    return c == u'\'' || c == 0x2018 || c == 0x2019 || c == 0x201A || c == 0x201B;
}

bool is_double_quote(char16_t c) {
    return c == u'"' || c == 0x201C || c == 0x201D || c == 0x201E;
}

// PowerShell takes the typographic dashes for "-" in front of a parameter.
bool is_dash(char16_t c) {
    return c == u'-' || c == 0x2013 || c == 0x2014 || c == 0x2015;
}

bool is_blank(char16_t c) {
    return c == u' ' || c == u'\t' || c == u'\f' || c == u'\v' || c == 0xA0;
}

bool is_newline(char16_t c) {
    return c == u'\r' || c == u'\n';
}

// The letters that Windows-1252 text can hold.
bool is_letter(char16_t c) {
    if ((c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z')) return true;
    if (c == 0xAA || c == 0xB5 || c == 0xBA) return true;
    return c >= 0xC0 && c <= 0x24F && c != 0xD7 && c != 0xF7;
}

bool is_name_char(char16_t c) {
    return is_letter(c) || (c >= u'0' && c <= u'9') || c == u'_';
}

// Characters that end a bare word; each is a token of its own.
bool ends_word(char16_t c) {
    return is_blank(c) || is_newline(c) || TextView(u";|&{}(),<>").find(c) != TextView::npos;
}

char16_t folded(char16_t c) {
    if ((c >= u'A' && c <= u'Z') || (c >= 0xC0 && c <= 0xDE && c != 0xD7)) return static_cast<char16_t>(c + 0x20);
    switch (c) {
        case 0x152: return 0x153;
        case 0x160: return 0x161;
        case 0x178: return 0xFF;
        case 0x17D: return 0x17E;
        default: return c;
    }
}

Text fold(TextView text) {
    Text out(text);
    std::transform(out.begin(), out.end(), out.begin(), folded);
    return out;
}

bool same(TextView a, TextView b) {
    return a.size() == b.size() && fold(a) == fold(b);
}

// --- Tokens -------------------------------------------------------------------------------------

enum class TokenType { word, parameter, call, assign, pipe, open, close, end, other };
enum class Quoting { bare, single, doubled, mixed };

struct Part {
    bool variable;  // text is the variable's name
    Text text;
};

struct Token {
    TokenType type;
    Text raw;                 // as written
    std::vector<Part> parts;  // a word's text and variables
    Quoting quoting = Quoting::bare;
};

using Tokens = std::vector<Token>;
using Variables = std::map<Text, Text>;  // by folded name

void append_text(std::vector<Part>& parts, TextView text) {
    if (parts.empty() || parts.back().variable) parts.push_back({false, {}});
    parts.back().text += text;
}

char16_t escaped(char16_t c) {
    switch (c) {
        case u'0': return 0;
        case u'a': return 7;
        case u'b': return 8;
        case u'f': return 12;
        case u'n': return 10;
        case u'r': return 13;
        case u't': return 9;
        case u'v': return 11;
        default: return c;
    }
}

enum class Dollar { variable, plain, unsupported };

// Reads what follows a "$" at text[i]: a variable name ($name, $scope:name, ${any name}, $$, $?,
// $^), a plain "$", or a subexpression, which this model does not evaluate.
Dollar read_dollar(TextView text, size_t& i, Text& name) {
    const size_t j = i + 1;
    if (j < text.size() && text[j] == u'{') {
        const size_t close = text.find(u'}', j);
        if (close == TextView::npos) return Dollar::unsupported;
        name = text.substr(j + 1, close - j - 1);
        i = close + 1;
        return Dollar::variable;
    }
    if (j < text.size() && text[j] == u'(') return Dollar::unsupported;
    if (j < text.size() && (text[j] == u'$' || text[j] == u'?' || text[j] == u'^')) {
        name = text.substr(j, 1);
        i = j + 1;
        return Dollar::variable;
    }
    size_t end = j;
    while (end < text.size() && is_name_char(text[end])) ++end;
    if (end > j && end + 1 < text.size() && text[end] == u':' && is_name_char(text[end + 1])) {
        for (++end; end < text.size() && is_name_char(text[end]);) ++end;
    }
    if (end == j) return Dollar::plain;
    name = text.substr(j, end - j);
    i = end;
    return Dollar::variable;
}

// A single-quoted literal from its opening quote at text[i]: a doubled quote stands for one.
// False when it does not end.
bool read_single_quoted(TextView text, size_t& i, Text& value) {
    for (++i; i < text.size(); ++i) {
        if (!is_single_quote(text[i])) {
            value += text[i];
        } else if (i + 1 < text.size() && is_single_quote(text[i + 1])) {
            value += text[++i];
        } else {
            ++i;
            return true;
        }
    }
    return false;
}

// A double-quoted string from its opening quote at text[i]: backtick escapes, doubled quotes and
// variables. False when it does not end or holds a subexpression.
bool read_double_quoted(TextView text, size_t& i, std::vector<Part>& parts) {
    append_text(parts, {});
    for (++i; i < text.size();) {
        const char16_t c = text[i];
        if (is_double_quote(c)) {
            if (i + 1 < text.size() && is_double_quote(text[i + 1])) {
                append_text(parts, text.substr(i + 1, 1));
                i += 2;
                continue;
            }
            ++i;
            return true;
        }
        if (c == u'`') {
            if (i + 1 == text.size()) return false;
            append_text(parts, Text(1, escaped(text[i + 1])));
            i += 2;
            continue;
        }
        if (c == u'$') {
            Text name;
            const Dollar dollar = read_dollar(text, i, name);
            if (dollar == Dollar::unsupported) return false;
            if (dollar == Dollar::variable) {
                parts.push_back({true, std::move(name)});
                continue;
            }
        }
        append_text(parts, text.substr(i, 1));
        ++i;
    }
    return false;
}

// A word in argument mode: bare characters, quoted strings and variables run together until a
// blank or a character that is a token of its own. nullopt for a string that does not end.
std::optional<Token> read_word(TextView text, size_t& i) {
    Token token{TokenType::word, {}, {}, Quoting::bare};
    const size_t start = i;
    int singles = 0, doubles = 0, others = 0;
    while (i < text.size() && !ends_word(text[i])) {
        const char16_t c = text[i];
        if (is_single_quote(c)) {
            Text value;
            if (!read_single_quoted(text, i, value)) return std::nullopt;
            append_text(token.parts, value);
            ++singles;
        } else if (is_double_quote(c)) {
            if (!read_double_quoted(text, i, token.parts)) return std::nullopt;
            ++doubles;
        } else if (c == u'`') {
            // Outside quotes a backtick only makes the next character plain.
            if (i + 1 == text.size()) return std::nullopt;
            append_text(token.parts, text.substr(i + 1, 1));
            i += 2;
            ++others;
        } else if (c == u'$') {
            Text name;
            const Dollar dollar = read_dollar(text, i, name);
            if (dollar == Dollar::unsupported) return std::nullopt;
            ++others;
            if (dollar == Dollar::plain) {
                append_text(token.parts, u"$");
                ++i;
                continue;
            }
            token.parts.push_back({true, std::move(name)});
            // "$name=..." is an assignment.
            if (token.parts.size() == 1 && i < text.size() && text[i] == u'=') break;
        } else {
            append_text(token.parts, text.substr(i, 1));
            ++i;
            ++others;
        }
    }
    token.raw = text.substr(start, i - start);
    if (singles + doubles == 0) {
        token.quoting = Quoting::bare;
    } else if (others == 0 && singles + doubles == 1) {
        token.quoting = singles == 1 ? Quoting::single : Quoting::doubled;
    } else {
        token.quoting = Quoting::mixed;
    }
    return token;
}

// PowerShell's tokens of a command; nullopt where PowerShell would not parse it.
std::optional<Tokens> tokenize(TextView text) {
    Tokens tokens;
    const auto single = [&](TokenType type, size_t& i) {
        tokens.push_back({type, Text(1, text[i]), {}, Quoting::bare});
        ++i;
    };
    for (size_t i = 0; i < text.size();) {
        const char16_t c = text[i];
        const char16_t next = i + 1 < text.size() ? text[i + 1] : u'\0';
        if (is_blank(c)) {
            ++i;
        } else if (c == u'`' && is_newline(next)) {
            i += next == u'\r' && i + 2 < text.size() && text[i + 2] == u'\n' ? 3 : 2;  // the line goes on
        } else if (c == u'#') {
            while (i < text.size() && !is_newline(text[i])) ++i;
        } else if (c == u'<' && next == u'#') {
            const size_t close = text.find(u"#>", i + 2);
            if (close == TextView::npos) return std::nullopt;
            i = close + 2;
        } else if (is_newline(c) || c == u';') {
            single(TokenType::end, i);
        } else if (c == u'|') {
            single(TokenType::pipe, i);
        } else if (c == u'&') {
            single(TokenType::call, i);
        } else if (c == u'{') {
            single(TokenType::open, i);
        } else if (c == u'}') {
            single(TokenType::close, i);
        } else if (c == u'=') {
            single(TokenType::assign, i);
        } else if (ends_word(c)) {
            single(TokenType::other, i);
        } else if (is_dash(c) && is_letter(next)) {
            const size_t start = i;
            while (i < text.size() && !ends_word(text[i])) ++i;
            tokens.push_back({TokenType::parameter, Text(text.substr(start, i - start)), {}, Quoting::bare});
        } else {
            auto word = read_word(text, i);
            if (!word) return std::nullopt;
            tokens.push_back(std::move(*word));
        }
    }
    return tokens;
}

using Statement = std::vector<Token>;

// The statements of a token list, split at ";" and line ends outside braces; empty ones left
// out. nullopt when the braces do not pair.
std::optional<std::vector<Statement>> statements(Tokens::const_iterator begin, Tokens::const_iterator end) {
    std::vector<Statement> list(1);
    int depth = 0;
    for (auto it = begin; it != end; ++it) {
        if (it->type == TokenType::open) ++depth;
        if (it->type == TokenType::close && --depth < 0) return std::nullopt;
        if (it->type == TokenType::end && depth == 0) {
            if (!list.back().empty()) list.emplace_back();
        } else {
            list.back().push_back(*it);
        }
    }
    if (depth != 0) return std::nullopt;
    if (list.back().empty()) list.pop_back();
    return list;
}

Text value_of(const Token& token, const Variables& variables) {
    Text value;
    for (const Part& part : token.parts) {
        if (!part.variable) {
            value += part.text;
        } else if (const auto it = variables.find(fold(part.text)); it != variables.end()) {
            value += it->second;
        }
    }
    return value;
}

// A bare word that is this name (a command's or an option's), without regard to case.
bool is_word(const Token& token, TextView name) {
    return token.type == TokenType::word && token.quoting == Quoting::bare && token.parts.size() == 1 &&
           !token.parts[0].variable && same(token.parts[0].text, name);
}

bool is_parameter(const Token& token, TextView name) {
    return token.type == TokenType::parameter && same(TextView(token.raw).substr(1), name);
}

bool is_variable(const Token& token) {
    return token.type == TokenType::word && token.parts.size() == 1 && token.parts[0].variable &&
           token.raw.starts_with(u'$');
}

bool is_one_of(TextView value, std::initializer_list<TextView> names) {
    return std::any_of(names.begin(), names.end(), [&](TextView name) { return same(value, name); });
}

// --- Paths --------------------------------------------------------------------------------------

std::string joined_path(const PathNames& path) {
    std::string text = "C:\\";
    for (size_t i = 0; i < path.names.size(); ++i) text += (i ? "\\" : "") + path.names[i];
    return text;
}

// What Get-Location shows for a current folder: no closing backslash but at the drive's root.
Text location_text(const std::string& currentDir) {
    std::string path = currentDir;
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
    const std::vector<std::string> words = proc::split_argument_text(arguments);
    size_t i = 0;
    for (; i < words.size() && words[i].starts_with('-'); ++i) {
        const Text option = utf16_from_utf8(std::string_view(words[i]).substr(1));
        if (same(option, u"Command")) {
            ++i;
            break;
        }
        if (is_one_of(option, {u"NoLogo", u"NoExit", u"Sta", u"Mta", u"NoProfile", u"NonInteractive"})) continue;
        if (!is_one_of(option, {u"ExecutionPolicy", u"WindowStyle", u"InputFormat", u"OutputFormat"})) {
            return std::nullopt;
        }
        if (++i == words.size()) return std::nullopt;
    }
    if (i == words.size() || words[i] == "-") return std::nullopt;
    std::string command = words[i];
    for (++i; i < words.size(); ++i) command += " " + words[i];
    return utf16_from_utf8(command);
}

// --- The first shape: start another powershell.exe ----------------------------------------------

// "$name = Get-Location": sets the variable to the location.
bool assign_location(const Statement& statement, const Text& location, Variables& variables) {
    if (statement.size() != 3 || !is_variable(statement[0]) || statement[1].type != TokenType::assign ||
        !is_word(statement[2], u"Get-Location")) {
        return false;
    }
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
            positional.push_back(value_of(token, variables));
            continue;
        }
        if (is_parameter(token, u"Wait")) continue;
        std::optional<Text>* named = is_parameter(token, u"FilePath")       ? &file
                                     : is_parameter(token, u"ArgumentList") ? &argumentList
                                     : is_parameter(token, u"Verb")         ? &verb
                                     : is_parameter(token, u"WindowStyle")  ? &windowStyle
                                                                            : nullptr;
        if (named == nullptr || named->has_value() || ++i == statement.size() ||
            statement[i].type != TokenType::word) {
            return std::nullopt;
        }
        *named = value_of(statement[i], variables);
    }
    // Positional words take the places that the named ones left: the file, then the arguments.
    for (Text& word : positional) {
        std::optional<Text>* place = !file ? &file : !argumentList ? &argumentList : nullptr;
        if (place == nullptr) return std::nullopt;
        *place = std::move(word);
    }
    if (!file || !argumentList) return std::nullopt;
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
    const Text location = location_text(currentDir);
    for (size_t i = 0; i + 1 < body->size(); ++i) {
        if (!assign_location((*body)[i], location, variables)) return std::nullopt;
    }
    return read_start_process(body->back(), variables, currentDir);
}

// --- The second shape: run the script -----------------------------------------------------------

// Set-Location [-Path | -LiteralPath] <folder>: true for that shape, whether or not the folder
// exists; the location changes only when it does.
bool set_location(const Statement& statement, std::string& location, const FolderTest& isFolder) {
    if (statement.empty() || !is_word(statement[0], u"Set-Location")) return false;
    size_t at = 1;
    if (statement.size() == 3 && (is_parameter(statement[1], u"Path") || is_parameter(statement[1], u"LiteralPath"))) {
        at = 2;
    }
    if (statement.size() != at + 1 || statement[at].type != TokenType::word) return true;  // it fails
    const auto names = path_names(utf8_from_utf16(value_of(statement[at], {})), location);
    if (!names) return true;
    const std::string folder = joined_path(*names);
    if (isFolder(folder)) location = with_backslash(folder);
    return true;
}

// "& '<path>'", "& "<path>"" or a bare path: the full path of the script it runs.
std::optional<std::string> script_statement(const Statement& statement, const std::string& location) {
    const bool called = !statement.empty() && statement[0].type == TokenType::call;
    if (statement.size() < (called ? 2u : 1u)) return std::nullopt;
    const Token& name = statement[called ? 1 : 0];
    const bool quoted = name.quoting == Quoting::single || name.quoting == Quoting::doubled;
    if (name.type != TokenType::word || (called ? !quoted : name.quoting != Quoting::bare)) return std::nullopt;
    // What follows is handed to the script as its arguments.
    for (size_t i = called ? 2 : 1; i < statement.size(); ++i) {
        if (statement[i].type != TokenType::word && statement[i].type != TokenType::parameter) return std::nullopt;
    }
    const std::string path = utf8_from_utf16(value_of(name, {}));
    // A name without a folder is looked up as a command, not in the current location.
    if (path.find_first_of("\\/:") == std::string::npos) return std::nullopt;
    const auto names = path_names(path, location);
    if (!names || names->names.empty()) return std::nullopt;
    const std::string& file = names->names.back();
    const std::string extension = ".ps1";
    if (file.size() < extension.size() || !same_ignoring_case(file.substr(file.size() - extension.size()), extension)) {
        return std::nullopt;
    }
    return joined_path(*names);
}

std::optional<PowerShellRun> script_shape(const Tokens& tokens, const std::string& currentDir,
                                          const FolderTest& isFolder) {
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
    const auto utf16 = [&](bool bigEndian) {
        Text text;
        for (size_t i = 2; i + 1 < bytes.size(); i += 2) {
            const auto first = static_cast<unsigned char>(bytes[i]);
            const auto second = static_cast<unsigned char>(bytes[i + 1]);
            text += static_cast<char16_t>(bigEndian ? first << 8 | second : second << 8 | first);
        }
        return text;
    };
    if (bytes.starts_with("\xEF\xBB\xBF")) return utf16_from_utf8(bytes.substr(3));
    if (bytes.starts_with("\xFF\xFE")) return utf16(false);
    if (bytes.starts_with("\xFE\xFF")) return utf16(true);
    return utf16_from_ansi(bytes);
}

bool is_instance_id(const Token& token) {
    return token.type == TokenType::word && same(token.raw, u"$_.InstanceId");
}

// Get-PnpDevice | Where-Object { $_.InstanceId -like <pattern> } | ForEach-Object { pnputil /remove-device $_.InstanceId }
std::optional<Text> removal_pattern(const Statement& s) {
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

// --- Wildcards ----------------------------------------------------------------------------------

struct Element {
    enum class Kind { one, any, characters } kind;
    std::vector<std::pair<char16_t, char16_t>> ranges;  // characters: folded, first to last
};

std::optional<std::vector<Element>> compile(TextView pattern) {
    std::vector<Element> elements;
    for (size_t i = 0; i < pattern.size(); ++i) {
        const char16_t c = pattern[i];
        if (c == u'*') {
            elements.push_back({Element::Kind::any, {}});
        } else if (c == u'?') {
            elements.push_back({Element::Kind::one, {}});
        } else if (c == u'[') {
            Element set{Element::Kind::characters, {}};
            for (++i; i < pattern.size() && pattern[i] != u']'; ++i) {
                if (pattern[i] == u'`' && i + 1 < pattern.size()) ++i;
                const char16_t first = folded(pattern[i]);
                if (i + 2 < pattern.size() && pattern[i + 1] == u'-' && pattern[i + 2] != u']') {
                    i += 2;
                    if (pattern[i] == u'`' && i + 1 < pattern.size()) ++i;
                    set.ranges.push_back({first, folded(pattern[i])});
                } else {
                    set.ranges.push_back({first, first});
                }
            }
            if (i == pattern.size() || set.ranges.empty()) return std::nullopt;
            elements.push_back(std::move(set));
        } else {
            const char16_t plain = c == u'`' && i + 1 < pattern.size() ? pattern[++i] : c;
            elements.push_back({Element::Kind::characters, {{folded(plain), folded(plain)}}});
        }
    }
    return elements;
}

bool matches(const Element& element, char16_t c) {
    if (element.kind == Element::Kind::one) return true;
    const char16_t f = folded(c);
    return std::any_of(element.ranges.begin(), element.ranges.end(),
                       [f](const auto& range) { return f >= range.first && f <= range.second; });
}

}  // namespace

PowerShellRun read_powershell_command(std::string_view arguments, const std::string& currentDir,
                                      const FolderTest& isFolder) {
    const auto command = command_text(arguments);
    const auto tokens = command ? tokenize(*command) : std::nullopt;
    if (!tokens) return {};
    const std::string location = with_backslash(currentDir);
    if (auto run = start_shape(*tokens, location)) return *run;
    if (auto run = script_shape(*tokens, location, isFolder)) return *run;
    return {};
}

std::optional<std::string> removal_script_path(std::string_view params, const std::string& currentDir,
                                               const FolderTest& isFolder) {
    const PowerShellRun outer = read_powershell_command(params, currentDir, isFolder);
    if (outer.kind != PowerShellRun::Kind::startPowerShell) return std::nullopt;
    const PowerShellRun inner = read_powershell_command(outer.arguments, outer.currentDir, isFolder);
    if (inner.kind != PowerShellRun::Kind::runScript) return std::nullopt;
    return inner.scriptPath;
}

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

bool like(std::string_view text, std::string_view pattern) {
    const auto elements = compile(utf16_from_utf8(pattern));
    if (!elements) return false;
    const Text subject = utf16_from_utf8(text);
    // Each element but "*" takes one character: a star backs off one character at a time.
    size_t t = 0, p = 0, star = std::string::npos, starFrom = 0;
    while (t < subject.size()) {
        if (p < elements->size() && (*elements)[p].kind == Element::Kind::any) {
            star = p++;
            starFrom = t;
        } else if (p < elements->size() && matches((*elements)[p], subject[t])) {
            ++p;
            ++t;
        } else if (star != std::string::npos) {
            p = star + 1;
            t = ++starFrom;
        } else {
            return false;
        }
    }
    while (p < elements->size() && (*elements)[p].kind == Element::Kind::any) ++p;
    return p == elements->size();
}

}  // namespace simpc

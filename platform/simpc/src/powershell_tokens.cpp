// The built-in PowerShell's tokens and statements: its characters (typographic quotes and dashes
// count), bare words, quoted strings with their escapes and variables, and the statements they make.
#include <algorithm>

#include "powershell_internal.h"

namespace simpc::ps {
namespace {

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

// 0xA0 is also a blank, besides the ASCII spaces.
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
    // Everything from 0xC0 to 0x24F counts as a letter except 0xD7 and 0xF7.
    return c >= 0xC0 && c <= 0x24F && c != 0xD7 && c != 0xF7;
}

bool is_name_char(char16_t c) {
    return is_letter(c) || (c >= u'0' && c <= u'9') || c == u'_';
}

// Characters that end a bare word; each is a token of its own.
bool ends_word(char16_t c) {
    // These characters are tokens of their own, or whitespace; "=" is not among them, so it stays
    // inside a word that is already being read.
    return is_blank(c) || is_newline(c) || TextView(u";|&{}(),<>").find(c) != TextView::npos;
}

}  // namespace

// Case folding to lower case. ASCII capitals and 0xC0 to 0xDE other than 0xD7 move up by 0x20, so
// 'A' (0x41) becomes 0x61; four other code points map to their partners, and every other character
// is unchanged.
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

// Comparing lengths first spares folding two texts that cannot be equal.
bool same(TextView a, TextView b) {
    return a.size() == b.size() && fold(a) == fold(b);
}

// --- Tokens -------------------------------------------------------------------------------------

namespace {

// Extends the last text part, or starts a new one when there is none or the last part is a
// variable. Text and variable parts therefore alternate, and neighbouring literal pieces merge.
void append_text(std::vector<Part>& parts, TextView text) {
    if (parts.empty() || parts.back().variable) parts.push_back({false, {}});
    parts.back().text += text;
}

// Maps the character after a backtick in a double-quoted string to its control code; any other
// character stands for itself, so "`$" gives "$".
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
    // Leaves i just past the closing quote. Any single-quote form closes the string, and two in a
    // row of any forms give the second.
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
    // Ensures a text part exists, so that "" yields one empty text part.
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
            // A backtick as the last character has nothing to escape, so the string cannot end.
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
        // A "$" that is read as plain falls through to here and is kept as text.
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
    // raw is the source text exactly, quotes and backticks included.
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

}  // namespace

// Returns nullopt for an unclosed "<#" comment or a word that does not end. Newlines and ";"
// become end tokens. Comments and backtick line continuations produce no token.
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
            // Skips the backtick with "\r\n" (three characters) or with a single "\r" or "\n"
            // (two).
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

// Splits tokens at end tokens outside braces, so a block stays within one statement. Tokens "a ; {
// b ; c }" give [a] and [{ b ; c }]. Returns nullopt when braces do not balance.
std::optional<std::vector<Statement>> statements(Tokens::const_iterator begin, Tokens::const_iterator end) {
    std::vector<Statement> list(1);
    int depth = 0;
    for (auto it = begin; it != end; ++it) {
        if (it->type == TokenType::open) ++depth;
        if (it->type == TokenType::close && --depth < 0) return std::nullopt;
        if (it->type == TokenType::end && depth == 0) {
            // Consecutive end tokens or leading end tokens start no empty statement.
            if (!list.back().empty()) list.emplace_back();
        } else {
            list.back().push_back(*it);
        }
    }
    if (depth != 0) return std::nullopt;
    if (list.back().empty()) list.pop_back();
    return list;
}

// Joins text parts with the values of variables, looked up by folded name, so the keys in
// `variables` must be folded. A variable that is not found adds nothing.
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

// True only for an unquoted, variable-free word equal to name, ignoring case.
bool is_word(const Token& token, TextView name) {
    return token.type == TokenType::word && token.quoting == Quoting::bare && token.parts.size() == 1 &&
           !token.parts[0].variable && same(token.parts[0].text, name);
}

bool is_parameter(const Token& token, TextView name) {
    // Drops the one leading dash character, typographic or not, before comparing.
    return token.type == TokenType::parameter && same(TextView(token.raw).substr(1), name);
}

bool is_variable(const Token& token) {
    // Requiring raw to begin with "$" accepts only a bare variable written on its own.
    return token.type == TokenType::word && token.parts.size() == 1 && token.parts[0].variable &&
           token.raw.starts_with(u'$');
}

bool is_one_of(TextView value, std::initializer_list<TextView> names) {
    return std::any_of(names.begin(), names.end(), [&](TextView name) { return same(value, name); });
}

}  // namespace simpc::ps

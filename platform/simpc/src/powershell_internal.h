// The built-in PowerShell's reader in three parts: powershell_tokens.cpp owns tokens and statements,
// powershell_launch.cpp the two launch shapes and the script, powershell_like.cpp -like's wildcards.
#pragma once

#include <initializer_list>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace simpc::ps {

using Text = std::u16string;
using TextView = std::u16string_view;

// Case folding of the letters Windows-1252 text can hold, as PowerShell compares names.
char16_t folded(char16_t c);
Text fold(TextView text);
bool same(TextView a, TextView b);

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
using Statement = std::vector<Token>;

// PowerShell's tokens of a command; nullopt where PowerShell would not parse it.
std::optional<Tokens> tokenize(TextView text);
// The statements of a token list, split at ";" and line ends outside braces; empty ones left
// out. nullopt when the braces do not pair.
std::optional<std::vector<Statement>> statements(Tokens::const_iterator begin, Tokens::const_iterator end);

// A word's text with its variables put in; an unknown variable is empty.
Text value_of(const Token& token, const Variables& variables);
// A bare word that is this name (a command's or an option's), without regard to case.
bool is_word(const Token& token, TextView name);
bool is_parameter(const Token& token, TextView name);
bool is_variable(const Token& token);
bool is_one_of(TextView value, std::initializer_list<TextView> names);

}  // namespace simpc::ps

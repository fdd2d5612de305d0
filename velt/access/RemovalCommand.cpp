#include "access/RemovalCommand.h"

#include <algorithm>
#include <stdexcept>
#include <string>

namespace {

// The outer command up to the inner -Command, and its end. The inner quotes are the outer
// PowerShell's string delimiters, escaped for the command-line parser.
constexpr char kCommandHead[] =
    " -Command \"& {$wd = Get-Location; Start-Process -Wait powershell.exe -WindowStyle hidden -Verb RunAs "
    "-ArgumentList \\\"-ExecutionPolicy RemoteSigned -Command Set-Location $wd;";
constexpr char kCommandTail[] = "\\\"}\"";

using WString = std::basic_string<WCHAR>;

// PowerShell takes the typographic quotes as quotes too.
constexpr WCHAR kSingleQuotes[] = {0x0027, 0x2018, 0x2019, 0x201A, 0x201B};
constexpr WCHAR kDoubleQuotes[] = {0x0022, 0x201C, 0x201D, 0x201E};
constexpr WCHAR kBacktick = 0x0060;
constexpr WCHAR kDollar = 0x0024;
constexpr WCHAR kBackslash = 0x005C;
constexpr WCHAR kQuote = 0x0022;
constexpr WCHAR kApostrophe = 0x0027;

template <size_t N>
bool bOneOf(WCHAR c, const WCHAR (&set)[N]) {
    return std::find(set, set + N, c) != set + N;
}

WString wstrWiden(const CString& str) {
    const int nChars = MultiByteToWideChar(CP_ACP, 0, str, -1, nullptr, 0);
    WString wide(nChars > 0 ? static_cast<size_t>(nChars) : 0, 0);
    if (nChars <= 0 || MultiByteToWideChar(CP_ACP, 0, str, -1, wide.data(), nChars) != nChars) {
        throw std::runtime_error("the script path cannot be converted to UTF-16");
    }
    wide.pop_back();  // the NUL
    return wide;
}

CString strNarrow(const WString& wide) {
    const int nBytes = WideCharToMultiByte(CP_ACP, 0, wide.c_str(), -1, nullptr, 0, nullptr, nullptr);
    std::string narrow(nBytes > 0 ? static_cast<size_t>(nBytes) : 0, '\0');
    if (nBytes <= 0 ||
        WideCharToMultiByte(CP_ACP, 0, wide.c_str(), -1, narrow.data(), nBytes, nullptr, nullptr) != nBytes) {
        throw std::runtime_error("the removal command cannot be converted to the ANSI code page");
    }
    return CString(narrow.c_str());
}

// A PowerShell literal: in single quotes, each single quote doubled.
WString wstrLiteral(const WString& text) {
    WString out(1, kApostrophe);
    for (WCHAR c : text) {
        if (bOneOf(c, kSingleQuotes)) out += c;
        out += c;
    }
    out += kApostrophe;
    return out;
}

// The text as it must stand inside a quoted argument of the C run-time's command-line parser,
// when a quote follows it: a quote escaped, and backslashes doubled where a quote follows them.
WString wstrInsideQuotes(const WString& text) {
    WString out;
    size_t nBackslashes = 0;
    for (WCHAR c : text) {
        if (c == kBackslash) {
            ++nBackslashes;
            continue;
        }
        const bool bQuote = c == kQuote;
        out.append(bQuote ? 2 * nBackslashes + 1 : nBackslashes, kBackslash);
        out += c;
        nBackslashes = 0;
    }
    out.append(2 * nBackslashes, kBackslash);
    return out;
}

// One argument of a command line, quoted so that blanks survive the split.
WString wstrQuotedArgument(const WString& text) {
    return kQuote + wstrInsideQuotes(text) + kQuote;
}

// The text as it must stand inside a PowerShell expandable (double-quoted) string.
WString wstrExpandableEscaped(const WString& text) {
    WString out;
    for (WCHAR c : text) {
        if (c == kBacktick || c == kDollar || bOneOf(c, kDoubleQuotes)) out += kBacktick;
        out += c;
    }
    return out;
}

}  // namespace

CString strRemovalParameters(const CString& strScriptPath) {
    // Innermost first: the statement the elevated PowerShell runs, its command line, the outer
    // PowerShell's string, the outer command line.
    const WString wstrStatement = WString{0x0026, 0x0020} + wstrQuotedArgument(wstrLiteral(wstrWiden(strScriptPath)));
    const WString wstrFragment = wstrInsideQuotes(wstrExpandableEscaped(wstrStatement));
    return CString(kCommandHead) + strNarrow(wstrFragment) + kCommandTail;
}

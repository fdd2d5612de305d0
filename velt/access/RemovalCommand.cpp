#include "access/RemovalCommand.h"

#include <algorithm>
#include <stdexcept>
#include <string>

namespace {

// The outer command around the program it starts and that one's -Command. The inner quotes are
// the outer PowerShell's string delimiters, escaped for the command-line parser.
constexpr char kCommandHead[] = " -Command \"& {Start-Process -Wait ";
constexpr char kCommandArguments[] =
    " -WindowStyle hidden -Verb RunAs -ArgumentList \\\"-ExecutionPolicy RemoteSigned -Command ";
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

// Fixed ASCII text in the wide form, whose character type differs between the platforms.
WString wstrAscii(const char* pszText) {
    return WString(pszText, pszText + std::char_traits<char>::length(pszText));
}

// A path as one argument of the elevated PowerShell's command line, read by it as a literal.
WString wstrInnerPath(const CString& strPath) {
    return wstrQuotedArgument(wstrLiteral(wstrWiden(strPath)));
}

}  // namespace

CString strRemovalParameters(const CString& strPowerShellPath, const CString& strCurrentDir,
                             const CString& strScriptPath) {
    // The outer PowerShell's own statement takes the program as a literal of its command.
    const WString wstrProgram = wstrInsideQuotes(wstrLiteral(wstrWiden(strPowerShellPath)));
    // Innermost first: the statements the elevated PowerShell runs, its command line, the outer
    // PowerShell's string, the outer command line.
    const WString wstrStatements = wstrAscii("Set-Location -LiteralPath ") + wstrInnerPath(strCurrentDir) + wstrAscii(";& ") +
                                   wstrInnerPath(strScriptPath);
    const WString wstrFragment = wstrInsideQuotes(wstrExpandableEscaped(wstrStatements));
    return CString(kCommandHead) + strNarrow(wstrProgram) + kCommandArguments + strNarrow(wstrFragment) + kCommandTail;
}

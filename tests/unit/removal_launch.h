// The parameters with which a program hands the USB4 removal script to powershell.exe through
// ShellExecuteA, built here layer by layer (on UTF-16 text, as the program builds them) so that
// the tests can give the built-in powershell.exe any work folder.
#pragma once

#include <string>
#include <string_view>

#include "simpc/text.h"

namespace test {

inline constexpr char kLaunchHead[] =
    " -Command \"& {$wd = Get-Location; Start-Process -Wait powershell.exe -WindowStyle hidden -Verb RunAs "
    "-ArgumentList \\\"-ExecutionPolicy RemoteSigned -Command Set-Location $wd; ";
inline constexpr char kLaunchTail[] = "\\\"}\"";

inline bool is_any_of(char16_t c, std::u16string_view set) {
    return set.find(c) != std::u16string_view::npos;
}

// The C run-time's quoting of one argument: backslashes before a quote or the closing quote
// doubled, a quote escaped.
inline std::u16string crt_quoted(std::u16string_view text) {
    std::u16string out = u"\"";
    size_t backslashes = 0;
    for (const char16_t c : text) {
        if (c == u'\\') {
            ++backslashes;
            continue;
        }
        out.append(c == u'"' ? 2 * backslashes + 1 : backslashes, u'\\');
        backslashes = 0;
        out += c;
    }
    out.append(2 * backslashes, u'\\');
    return out + u"\"";
}

// The script fragment for `script` (ANSI): quoted and escaped for each layer it passes, or the
// bare path of old.
inline std::string launch_fragment(const std::string& script, bool quoted) {
    if (!quoted) return script;
    std::u16string literal = u"'";  // what the inner PowerShell runs
    for (const char16_t c : simpc::utf16_from_ansi(script)) {
        literal += c;
        if (is_any_of(c, u"'\u2018\u2019\u201A\u201B")) literal += c;
    }
    literal += u"'";
    const std::u16string commandLine = u"& " + crt_quoted(literal);  // the inner powershell.exe's
    std::u16string inString;  // inside the outer PowerShell's double-quoted string
    for (const char16_t c : commandLine) {
        if (is_any_of(c, u"`$\"\u201C\u201D\u201E")) inString += u'`';
        inString += c;
    }
    std::u16string argument;  // inside the outer command line's quoted argument
    size_t backslashes = 0;
    for (const char16_t c : inString) {
        if (c == u'\\') {
            ++backslashes;
            continue;
        }
        argument.append(c == u'"' ? 2 * backslashes + 1 : backslashes, u'\\');
        backslashes = 0;
        argument += c;
    }
    argument.append(backslashes, u'\\');
    return *simpc::ansi_from_utf16(argument);
}

// The whole parameters for the script in `workFolder` (ending with a backslash).
inline std::string launch_params(const std::string& workFolder, bool quoted) {
    return kLaunchHead + launch_fragment(workFolder + "RemoteUSB4.ps1", quoted) + kLaunchTail;
}

}  // namespace test

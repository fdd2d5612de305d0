// The built-in powershell.exe's reading of the removal launch and of the removal script.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "simpc/powershell.h"
#include "simpc/text.h"
#include "unit/removal_launch.h"

namespace {

using simpc::PowerShellRun;

const simpc::FolderTest kEveryFolder = [](const std::string&) { return true; };
const simpc::FolderTest kNoFolder = [](const std::string&) { return false; };

// velt builds the launch in ANSI; the shell hands powershell.exe the machine's text of it.
std::string machine(const std::string& ansi) {
    return simpc::text_from_ansi(ansi);
}

// Folder names with every character that PowerShell or the command-line parser reads on its own.
const char* const kAwkwardFolders[][2] = {
    {"plain", "C:\\Users\\user\\AppData\\Local\\Temp\\Norvane\\"},
    {"a blank", "C:\\Users\\John Smith\\Temp\\N\\"},
    {"two blanks", "C:\\Users\\John  Smith\\Temp\\N\\"},
    {"a blank at a name's end", "C:\\Temp\\N \\"},
    {"a no-break space, which PowerShell takes for a blank", "C:\\Temp\\a\xA0" "b\\"},
    {"single quotes", "C:\\Users\\O'Brien\\Temp\\'N''\\"},
    {"typographic single quotes", "C:\\Users\\O\x92" "Brien\\\x91x\x82y\\"},
    {"typographic double quotes", "C:\\Temp\\\x93" "a\x94 \x84" "b\\"},
    {"dollars", "C:\\Temp\\$wd\\a$b\\$(x)\\${y}\\$\\"},
    {"backticks", "C:\\Temp\\a`b\\x`n\\``\\`\\"},
    {"semicolons", "C:\\Temp\\a;b\\; Set-Location C;\\"},
    {"a subexpression", "C:\\fw$(Remove-Item C)\\"},
    {"wildcard brackets", "C:\\Temp\\[a]b\\"},
    {"other PowerShell characters", "C:\\Program Files (x86)\\a&b {c},d #e @f =g\\"},
    {"letters beyond ASCII", "C:\\Users\\J\xF6rg \xC5ngstr\xF6m\\\x80\\"},
    {"everything at once", "C:\\T\\ '\x92`$\x93;\\"},
};

// Every work folder comes back exactly through both powershell.exe, in the quoted form.
TEST(RemovalLaunch, QuotedFormNamesExactlyTheScript) {
    for (const auto& [what, folder] : kAwkwardFolders) {
        const std::string script = std::string(folder) + "RemoteUSB4.ps1";
        EXPECT_EQ(simpc::removal_script_path(machine(test::launch_params(folder, true)), "C:\\Tools\\", kEveryFolder),
                  machine(script))
            << what;
    }
}

// The elevated PowerShell changes to exactly velt's current folder, whatever its name holds, and
// is the system's own.
TEST(RemovalLaunch, QuotedFormSetsExactlyTheCurrentFolder) {
    for (const auto& [what, folder] : kAwkwardFolders) {
        const std::string current = std::string(folder).substr(0, std::string(folder).size() - 1);
        const std::string params = machine(test::launch_params("C:\\Temp\\", true, current));
        const PowerShellRun outer = simpc::read_powershell_command(params, "C:\\Elsewhere\\", kEveryFolder);
        ASSERT_EQ(outer.kind, PowerShellRun::Kind::startPowerShell) << what;
        std::vector<std::string> asked;
        const simpc::FolderTest recording = [&asked](const std::string& path) {
            asked.push_back(path);
            return true;
        };
        const PowerShellRun inner = simpc::read_powershell_command(outer.arguments, outer.currentDir, recording);
        EXPECT_EQ(inner.kind, PowerShellRun::Kind::runScript) << what;
        EXPECT_EQ(inner.scriptPath, "C:\\Temp\\RemoteUSB4.ps1") << what;
        EXPECT_EQ(asked, std::vector<std::string>{machine(current)}) << what;
    }
    EXPECT_EQ(simpc::removal_script_path(test::launch_params("C:\\Temp\\", true, "C:\\"), "C:\\Tools\\", kEveryFolder),
              "C:\\Temp\\RemoteUSB4.ps1")
        << "the drive's root";
}

// As the program writes them, without a helper that could share a fault with the parser.
TEST(RemovalLaunch, WrittenOutLaunchesAreRead) {
    EXPECT_EQ(test::launch_params("C:\\Users\\John Smith\\Temp\\N\\", true, "C:\\My Tools"),
              R"( -Command "& {Start-Process -Wait 'C:\Windows\System32\WindowsPowerShell\v1.0\powershell.exe' )"
              R"(-WindowStyle hidden -Verb RunAs -ArgumentList \"-ExecutionPolicy RemoteSigned -Command )"
              R"(Set-Location -LiteralPath `\"'C:\My Tools'`\";& `\"'C:\Users\John Smith\Temp\N\RemoteUSB4.ps1'`\"\"}")");
    const std::string head = test::kLaunchHead;
    const std::string tail = test::kLaunchTail;
    EXPECT_EQ(simpc::removal_script_path(head + R"(& `\"'C:\Users\John Smith\Temp\N\RemoteUSB4.ps1'`\")" + tail,
                                         "C:\\Tools\\", kEveryFolder),
              "C:\\Users\\John Smith\\Temp\\N\\RemoteUSB4.ps1");
    EXPECT_EQ(simpc::removal_script_path(head + R"(& `\"'C:\O''Brien\`$x\RemoteUSB4.ps1'`\")" + tail,
                                         "C:\\Tools\\", kEveryFolder),
              "C:\\O'Brien\\$x\\RemoteUSB4.ps1");
    EXPECT_EQ(simpc::removal_script_path(head + R"(C:\Users\user\AppData\Local\Temp\Norvane\RemoteUSB4.ps1)" + tail,
                                         "C:\\Tools\\", kEveryFolder),
              "C:\\Users\\user\\AppData\\Local\\Temp\\Norvane\\RemoteUSB4.ps1");
}

// The bare path of old: right while it holds nothing PowerShell reads on its own.
TEST(RemovalLaunch, BarePathWorksOnlyWhereNothingInItIsSpecial) {
    struct Case {
        std::string workFolder;
        std::optional<std::string> script;
    };
    const Case cases[] = {
        {"C:\\Users\\user\\AppData\\Local\\Temp\\Norvane\\", "C:\\Users\\user\\AppData\\Local\\Temp\\Norvane\\RemoteUSB4.ps1"},
        // The outer string takes a backtick as an escape: "`x" is "x", "`b" a backspace.
        {"C:\\Temp\\a`x\\", "C:\\Temp\\ax\\RemoteUSB4.ps1"},
        {"C:\\Temp\\a`b\\", std::nullopt},
        // The blank splits it: the script would be "C:\Users\John", which is none.
        {"C:\\Users\\John Smith\\", std::nullopt},
        {"C:\\Temp\\a\xA0" "b\\", std::nullopt},
        {"C:\\Users\\O'Brien\\", std::nullopt},
        {"C:\\Users\\O\x92" "Brien\\", std::nullopt},
        // A typographic double quote ends the outer string.
        {"C:\\Temp\\\x93" "a\\", std::nullopt},
        // "$b" is a variable of the outer PowerShell, empty.
        {"C:\\Temp\\a$b\\", "C:\\Temp\\a\\RemoteUSB4.ps1"},
        // A statement of its own.
        {"C:\\Temp\\a;b\\", std::nullopt},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(simpc::removal_script_path(machine(test::launch_params(c.workFolder, false)), "C:\\Tools\\",
                                             kEveryFolder),
                  c.script ? std::optional(machine(*c.script)) : std::nullopt)
            << c.workFolder;
    }
}

// The outer powershell.exe starts the inner one elevated, in the system folder, with the current
// folder in place of $wd; the inner one's Set-Location fails for a folder that is not there or a
// current folder with a blank, and the script statement runs all the same.
TEST(RemovalLaunch, OuterStartsTheElevatedOneAndSetLocationMayFail) {
    const std::string head = test::kLaunchHead;
    const std::string tail = test::kLaunchTail;
    const PowerShellRun outer = simpc::read_powershell_command(head + ".\\RemoteUSB4.ps1" + tail, "C:\\Tools\\", kNoFolder);
    ASSERT_EQ(outer.kind, PowerShellRun::Kind::startPowerShell);
    EXPECT_EQ(outer.arguments, "-ExecutionPolicy RemoteSigned -Command Set-Location C:\\Tools;.\\RemoteUSB4.ps1");
    EXPECT_EQ(outer.currentDir, "C:\\Windows\\System32\\");
    EXPECT_EQ(simpc::read_powershell_command(head + "x" + tail, "C:\\", kNoFolder).arguments,
              "-ExecutionPolicy RemoteSigned -Command Set-Location C:\\;x");

    struct Case {
        std::string currentDir;
        const simpc::FolderTest* folders;
        std::string script;
    };
    const Case cases[] = {
        {"C:\\Tools\\", &kEveryFolder, "C:\\Tools\\RemoteUSB4.ps1"},
        {"C:\\Tools\\", &kNoFolder, "C:\\Windows\\System32\\RemoteUSB4.ps1"},
        {"C:\\My Tools\\", &kEveryFolder, "C:\\Windows\\System32\\RemoteUSB4.ps1"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(simpc::removal_script_path(head + ".\\RemoteUSB4.ps1" + tail, c.currentDir, *c.folders), c.script)
            << c.currentDir;
    }

    // Through $wd the current folder reaches the second PowerShell unquoted: a quote in it starts a
    // string that swallows the statements, whatever the script's form.
    EXPECT_EQ(simpc::removal_script_path(head + "& 'C:\\Temp\\RemoteUSB4.ps1'" + tail, "C:\\O'Brien\\", kEveryFolder),
              std::nullopt);

    // Without RunAs the new one starts where the first one is.
    const std::string plain = " -Command \"& {Start-Process powershell -ArgumentList \\\"-Command & 'C:\\x.ps1'\\\"}\"";
    const PowerShellRun notElevated = simpc::read_powershell_command(plain, "C:\\Tools\\", kEveryFolder);
    EXPECT_EQ(notElevated.kind, PowerShellRun::Kind::startPowerShell);
    EXPECT_EQ(notElevated.currentDir, "C:\\Tools\\");
    EXPECT_EQ(notElevated.arguments, "-Command & 'C:\\x.ps1'");
}

// Commands of other shapes, and commands that name no script, run nothing.
TEST(RemovalLaunch, OtherShapesAndNoScriptRunNothing) {
    const std::string head = test::kLaunchHead;
    const std::string tail = test::kLaunchTail;
    const char* const launches[] = {
        "",
        " -File C:\\Temp\\RemoteUSB4.ps1",
        " -EncodedCommand SQBFAFgA",
        " -Command -",
        " -Command \"& {Remove-Item C:\\Temp}\"",
        " -Command \"Start-Process -Wait powershell.exe -ArgumentList \\\"-Command & 'C:\\x.ps1'\\\"\"",
        " -Command \"& {Start-Process -Wait cmd.exe -ArgumentList \\\"/C C:\\x.ps1\\\"}\"",
        " -Command \"& {Start-Process -Wait powershell.exe}\"",
        " -Command \"& {Start-Process powershell.exe -Verb Print -ArgumentList x}\"",
        " -Command \"& {$wd = Get-ChildItem; Start-Process powershell.exe -ArgumentList \\\"-Command & 'C:\\x.ps1'\\\"}\"",
        " -Command \"& {Start-Process powershell.exe -ArgumentList \\\"-Command & $(calc) 'C:\\x.ps1'\\\"}\"",
        " -Command \"& {Start-Process powershell.exe -ArgumentList \\\"-Command & 'C:\\x.ps1'\\\"} {}\"",
    };
    for (const char* launch : launches) {
        EXPECT_EQ(simpc::removal_script_path(launch, "C:\\Tools\\", kEveryFolder), std::nullopt) << launch;
    }
    const std::string fragments[] = {
        "& `\\\"'C:\\Temp\\RemoteUSB4.ps1`\\\"",                    // the literal does not end
        "& `\\\"''`\\\"",                                            // an empty name
        "RemoteUSB4.ps1",                                           // a command's name, not a path
        "& `\\\"'C:\\Temp\\notes.txt'`\\\"",                         // no script
        "& `\\\"'D:\\Temp\\RemoteUSB4.ps1'`\\\"",                    // off the drive
        "Remove-Item C:\\Temp; C:\\Temp\\RemoteUSB4.ps1",            // another statement first
        "C:\\Temp\\RemoteUSB4.ps1 | Out-Null",                      // a pipeline
        "& { C:\\Temp\\RemoteUSB4.ps1 }",
    };
    for (const std::string& fragment : fragments) {
        EXPECT_EQ(simpc::removal_script_path(head + fragment + tail, "C:\\Tools\\", kEveryFolder), std::nullopt)
            << fragment;
    }
    // Options in front of the command are taken; -Command may be left out.
    EXPECT_EQ(simpc::removal_script_path(
                  " -NoProfile -ExecutionPolicy Bypass \"& {Start-Process powershell -ArgumentList \\\"-NonInteractive "
                  "& 'C:\\x.ps1' -Force\\\"}\"",
                  "C:\\Tools\\", kEveryFolder),
              "C:\\x.ps1");
}

TEST(RemovalScript, LikeTakesPowerShellWildcardsWithoutRegardToCase) {
    struct Case {
        const char* text;
        const char* pattern;
        bool matches;
    };
    const Case cases[] = {
        {"PCI\\VEN_1E7C&DEV_6D43&SUBSYS_00011E7C&REV_01\\4&2B5C0F3&0&0108", "PCI\\VEN_1E7C&DEV_6D43*", true},
        {"pci\\ven_1e7c&dev_6d43&subsys", "PCI\\VEN_1E7C&DEV_6D43*", true},
        {"PCI\\VEN_1E7C&DEV_6D41&SUBSYS", "PCI\\VEN_1E7C&DEV_6D43*", false},
        {"PCI\\VEN_1E7C&DEV_6D4", "PCI\\VEN_1E7C&DEV_6D43*", false},
        {"PCI\\VEN_1E7C&DEV_6D43", "PCI\\VEN_1E7C&DEV_6D43*", true},
        {"abc", "a?c", true},
        {"ac", "a?c", false},
        {"a5c", "a[0-9]c", true},
        {"axc", "a[0-9]c", false},
        {"aXc", "a[wxy]c", true},
        {"a*c", "a`*c", true},
        {"abc", "a`*c", false},
        {"aab", "*a*b", true},
        {"abcabd", "*abd", true},
        {"abc", "a[bc", false},  // not a valid pattern
        {"", "", true},
        {"x", "", false},
        {"", "*", true},
        {"\xC3\x89t\xC3\xA9", "\xC3\xA9T\xC3\x89", true},  // the machine's text: UTF-8
    };
    for (const Case& c : cases) {
        EXPECT_EQ(simpc::like(c.text, c.pattern), c.matches) << c.text << " -like " << c.pattern;
    }
}

TEST(RemovalScript, PatternsComeFromTheRemovalPipelinesOnly) {
    const std::string script =
        "Set-ExecutionPolicy -Scope CurrentUser RemoteSigned -Force\r\n\r\n"
        "Get-PnpDevice | Where-Object { $_.InstanceId -like \"PCI\\VEN_1E7C&DEV_6D43*\" } | ForEach-Object { "
        "pnputil /remove-device $_.InstanceId }\r\n"
        "# Get-PnpDevice | Where-Object { $_.InstanceId -like \"PCI\\*\" } | ForEach-Object { pnputil "
        "/remove-device $_.InstanceId }\r\n"
        "get-pnpdevice|where-object{$_.instanceid -LIKE 'PCI\\VEN_1E7C&DEV_6D45*'}|foreach-object{pnputil "
        "/remove-device $_.instanceid}\r\n"
        "Get-PnpDevice | Where-Object { $_.InstanceId -like \"USB\\*\" } | ForEach-Object { Write-Host $_ }\r\n"
        "Remove-Item C:\\Temp\r\n";
    EXPECT_EQ(simpc::removal_patterns(script),
              (std::vector<std::string>{"PCI\\VEN_1E7C&DEV_6D43*", "PCI\\VEN_1E7C&DEV_6D45*"}));
    EXPECT_EQ(simpc::removal_patterns("\xEF\xBB\xBF" + script).size(), 2u) << "after a UTF-8 byte order mark";
    // PowerShell runs no statement of a script it cannot parse.
    EXPECT_TRUE(simpc::removal_patterns(script + "Write-Host 'unended\r\n").empty());
    EXPECT_TRUE(simpc::removal_patterns(script + "}\r\n").empty());
}

}  // namespace

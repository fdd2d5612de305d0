#include "app/CmdLine.h"

namespace {

constexpr const char* kUsageWords[] = {"/?", "-?", "/H", "-H", "--HELP"};

bool bIsUsageWord(const CString& strWord) {
    for (const char* pszWord : kUsageWords) {
        if (strWord == pszWord) return true;
    }
    return false;
}

}  // namespace

void vAppendCmdLineTokens(CString& strCmdLine, const char* pszCmdLine) {
    const CString strSource(pszCmdLine);
    int nPos = 0;
    for (CString strToken = strSource.Tokenize("\t\n", nPos); nPos != -1;
         strToken = strSource.Tokenize("\t\n", nPos)) {
        strCmdLine.AppendFormat("%s", strToken.GetString());
    }
}

RunSwitches ParseRunSwitches(const char* pszCmdLine) {
    RunSwitches switches;
    bool bRestartWord = false;
    const CString strSource(pszCmdLine != nullptr ? pszCmdLine : "");
    int nPos = 0;
    for (CString strWord = strSource.Tokenize(" \t\r\n", nPos); nPos != -1;
         strWord = strSource.Tokenize(" \t\r\n", nPos)) {
        strWord.MakeUpper();
        if (strWord == "/S") switches.bSilent = true;
        if (strWord == "/R") bRestartWord = true;
        if (bIsUsageWord(strWord)) switches.bUsage = true;
    }
    switches.bRestart = switches.bSilent && bRestartWord;
    return switches;
}

int nUnattendedAnswer(UINT nType, bool bYes) {
    switch (nType & MB_TYPEMASK) {
        case MB_YESNO:
        case MB_YESNOCANCEL: return bYes ? IDYES : IDNO;
        case MB_OKCANCEL: return IDCANCEL;
        default: return IDOK;
    }
}

CString strUsage(const CString& strLogFolder) {
    CString strText;
    strText.Format(
        "velt writes the firmware it carries into every Norvane USB4 host controller of this PC.\n"
        "Any start without /? or /V writes firmware.\n\n"
        "velt           update, then show the outcome\n"
        "velt /S        update with nobody at the screen: no window waits, a downgrade\n"
        "               is declined, the PC is not restarted\n"
        "velt /S /R     the same, and the PC restarts after a successful update\n"
        "velt /V        list the controllers' chips, write nothing\n"
        "velt /?        this text\n\n"
        "Exit codes without /S: 0 passed or nothing to do, 1603 an update failed or a\n"
        "message ended the run, -1 the IO driver did not load.\n"
        "Exit codes with /S: 0 nothing to restart, 3010 updated, restart needed,\n"
        "1641 updated, restart started, 1603 failed, 1618 another copy is running.\n\n"
        "Each run writes a log to %svelt.log; the last five runs are kept\n"
        "(velt.1.log is the run before).",
        strLogFolder.GetString());
    return strText;
}

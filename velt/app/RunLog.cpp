#include "app/RunLog.h"

#include <cstdarg>
#include <cstdio>
#include <string>

#include "common/Trace.h"

namespace run_log {
namespace {

constexpr char kLogsFolder[] = "Logs\\";
constexpr char kOwnFolder[] = "velt\\";

bool g_bStarted = false;

std::string& lines() {
    static std::string text;
    return text;
}

// velt.log for this run (0), velt.N.log for the N-th before it.
CString strLogPath(const CString& strFolder, int nRunsBack) {
    CString strPath;
    if (nRunsBack == 0) {
        strPath.Format("%svelt.log", strFolder.GetString());
    } else {
        strPath.Format("%svelt.%d.log", strFolder.GetString(), nRunsBack);
    }
    return strPath;
}

// "C:\Windows\Logs\"; empty when the Windows folder cannot be had.
CString strLogsFolder() {
    char szWindows[MAX_PATH] = {};
    const UINT nLength = GetWindowsDirectoryA(szWindows, MAX_PATH);
    if (nLength == 0 || nLength >= MAX_PATH) return CString();
    CString strPath(szWindows);
    if (strPath.Right(1) != "\\") strPath += "\\";
    return strPath + kLogsFolder;
}

// The folder is made here, so it takes the rights of the Windows folder's "Logs": a folder that
// is a link (which only an administrator could have made there) is not written through.
bool bOwnFolder(const CString& strLogs, const CString& strFolder) {
    CreateDirectoryA(strLogs, nullptr);
    CreateDirectoryA(strFolder, nullptr);
    const DWORD dwAttributes = GetFileAttributesA(strFolder);
    return dwAttributes != INVALID_FILE_ATTRIBUTES && (dwAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0 &&
           (dwAttributes & FILE_ATTRIBUTE_REPARSE_POINT) == 0;
}

// A link renames and deletes as itself, never what it leads to.
void vMoveEarlierRuns(const CString& strFolder) {
    DeleteFileA(strLogPath(strFolder, kKeptRuns - 1));
    for (int nRunsBack = kKeptRuns - 2; nRunsBack >= 0; --nRunsBack) {
        MoveFileA(strLogPath(strFolder, nRunsBack), strLogPath(strFolder, nRunsBack + 1));
    }
}

// "2026-01-01 00:01:00.000Z "
CString strTimeStamp() {
    SYSTEMTIME now = {};
    GetSystemTime(&now);
    CString strTime;
    strTime.Format("%04u-%02u-%02u %02u:%02u:%02u.%03uZ ", now.wYear, now.wMonth, now.wDay, now.wHour, now.wMinute,
                   now.wSecond, now.wMilliseconds);
    return strTime;
}

// One line: the time, then the text without its leading line break and with the breaks inside it
// as spaces.
void vKeep(const char* pszText) {
    if (!g_bStarted) return;
    while (*pszText == '\r' || *pszText == '\n') ++pszText;
    CString strLine = strTimeStamp() + pszText;
    strLine.Replace("\r\n", " ");
    strLine.Replace("\n", " ");
    strLine.Replace("\r", " ");
    strLine += "\r\n";
    lines() += strLine.GetString();
}

}  // namespace

CString strFolder() {
    const CString strLogs = strLogsFolder();
    return strLogs.IsEmpty() ? strLogs : strLogs + kOwnFolder;
}

void vStart() {
    lines().clear();
    g_bStarted = true;
    vSetTraceSink(vKeep);
}

void vLine(const char* pszFormat, ...) {
    char szText[1024];
    va_list args;
    va_start(args, pszFormat);
    std::vsnprintf(szText, sizeof szText, pszFormat, args);
    va_end(args);
    vKeep(szText);
}

void vMessage(const char* pszText, int nAnswer) {
    struct Button {
        int nId;
        const char* pszName;
    };
    constexpr Button kButtons[] = {{IDOK, "OK"}, {IDCANCEL, "Cancel"}, {IDYES, "Yes"}, {IDNO, "No"}};
    for (const Button& button : kButtons) {
        if (button.nId == nAnswer) return vLine("message \"%s\" answered %s", pszText, button.pszName);
    }
    vLine("message \"%s\" not answered: the box could not be shown (%d)", pszText, nAnswer);
}

bool bEnd() {
    vSetTraceSink(nullptr);
    if (!g_bStarted) return false;
    g_bStarted = false;
    const CString strLogs = strLogsFolder();
    if (strLogs.IsEmpty()) return false;
    const CString strOwn = strLogs + kOwnFolder;
    if (!bOwnFolder(strLogs, strOwn)) return false;
    vMoveEarlierRuns(strOwn);
    // CREATE_NEW with the link itself: a name that is taken, link or not, is never written through.
    const winplat::unique_hfile log(CreateFileA(strLogPath(strOwn, 0), GENERIC_WRITE, FILE_SHARE_READ, nullptr,
                                                CREATE_NEW, FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT,
                                                nullptr));
    if (!log) return false;
    DWORD dwWritten = 0;
    const std::string& text = lines();
    return WriteFile(log.get(), text.data(), static_cast<DWORD>(text.size()), &dwWritten, nullptr) &&
           dwWritten == text.size();
}

}  // namespace run_log

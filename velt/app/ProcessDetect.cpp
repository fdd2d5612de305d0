#include "app/ProcessDetect.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <functional>

#include "app/TraceNames.h"
#include "common/Trace.h"
#include "update/FlashWriting.h"

namespace {

constexpr DWORD kIdListBytes = 4096;
constexpr DWORD kEarlierCopyWaitMs = 1000;
constexpr DWORD kQueryAccess = PROCESS_QUERY_INFORMATION | PROCESS_VM_READ;

using EnumProcessesFn = BOOL(WINAPI*)(DWORD*, DWORD, DWORD*);
using EnumProcessModulesFn = BOOL(WINAPI*)(HANDLE, HMODULE*, DWORD, DWORD*);
using GetModuleBaseNameAFn = DWORD(WINAPI*)(HANDLE, HMODULE, LPSTR, DWORD);

// Which routine walks, for its trace lines.
struct Walker {
    const char* pszRoutine;  // qualified name
    const char* pszLabel;    // its short name inside the line
};

// The low 32 bits of an address, as the trace lines show it.
template <typename P>
unsigned nLow32(P p) {
    return static_cast<unsigned>(reinterpret_cast<uintptr_t>(p));
}

template <typename Fn>
Fn fnLookUp(HMODULE hModule, const char* pszName) {
    return reinterpret_cast<Fn>(reinterpret_cast<void (*)()>(GetProcAddress(hModule, pszName)));
}

// The file name of the process's first module, its program file; false when it cannot be read.
bool bProcessName(DWORD dwProcessId, EnumProcessModulesFn enumModules, GetModuleBaseNameAFn baseName,
                  char (&szName)[MAX_PATH]) {
    const winplat::unique_handle hProcess(OpenProcess(kQueryAccess, FALSE, dwProcessId));
    if (!hProcess) return false;
    HMODULE hModule = nullptr;
    DWORD cbNeeded = 0;
    if (!enumModules(hProcess.get(), &hModule, sizeof hModule, &cbNeeded)) return false;
    if (baseName(hProcess.get(), hModule, szName, MAX_PATH) == 0) return false;
    szName[MAX_PATH - 1] = '\0';  // a truncated name need not be terminated
    return true;
}

// Calls `onMatch` with the id of each process named `pName`, in the list's order, until it
// returns true. Each failure is traced; the walk then has found nothing more.
void vWalkProcesses(const Walker& walker, const char* pName, const std::function<bool(DWORD)>& onMatch) {
    const winplat::unique_hmodule hPsApi(LoadLibraryA("PSAPI.DLL"));
    if (!hPsApi) {
        vTrace("\r\n%s:%d: %s: hPsApi = NULL , hPsApi : %x , pName : %s , dwErrorCode %d", walker.pszRoutine,
               __LINE__, walker.pszLabel, 0u, pName, static_cast<int>(GetLastError()));
        return;
    }
    const auto enumModules = fnLookUp<EnumProcessModulesFn>(hPsApi.get(), "EnumProcessModules");
    const auto baseName = fnLookUp<GetModuleBaseNameAFn>(hPsApi.get(), "GetModuleBaseNameA");
    const auto enumProcesses = fnLookUp<EnumProcessesFn>(hPsApi.get(), "EnumProcesses");
    if (enumModules == nullptr || baseName == nullptr || enumProcesses == nullptr) {
        vTrace("\r\n%s:%d: %s: Module = NULL , EnumProcessModules : %x , GetModuleBaseName = %x ,  EnumProcesses : "
               "%x , pName : %s , dwErrorCode %d",
               walker.pszRoutine, __LINE__, walker.pszLabel, nLow32(enumModules), nLow32(baseName), nLow32(enumProcesses), pName, 0);
        return;
    }
    DWORD adwIds[kIdListBytes / sizeof(DWORD)] = {};
    DWORD cbNeeded = 0;
    if (!enumProcesses(adwIds, kIdListBytes, &cbNeeded)) {
        vTrace("\r\n%s:%d: %s: EnumProcesses = FAIL , processID : %x , cbNeeded : %x , pName : %s , dwErrorCode %d",
               walker.pszRoutine, __LINE__, walker.pszLabel, nLow32(adwIds), static_cast<unsigned>(cbNeeded), pName, 0);
        return;
    }
    try {
        const DWORD nIds = std::min(cbNeeded, kIdListBytes) / static_cast<DWORD>(sizeof(DWORD));
        for (DWORD i = 0; i < nIds; ++i) {
            char szName[MAX_PATH] = {};
            if (bProcessName(adwIds[i], enumModules, baseName, szName) && std::strcmp(szName, pName) == 0 &&
                onMatch(adwIds[i])) {
                return;
            }
        }
    } catch (...) {
        vTrace("\r\n%s:%d: %s: pName : %s , dwErrorCode %d", walker.pszRoutine, __LINE__, walker.pszLabel, pName,
               static_cast<int>(GetLastError()));
    }
}

}  // namespace

namespace single_copy {

unsigned DetectProcess(const char* pName) {
    unsigned nCount = 0;
    vWalkProcesses({"CveltDlg::DetectProcess", "DetectProcess"}, pName, [&nCount](DWORD) {
        ++nCount;
        return false;
    });
    return nCount;
}

DWORD GetProcessID(const char* pName) {
    DWORD dwFound = 0;
    vWalkProcesses({"CveltDlg::GetProcessID", "GetProcessID"}, pName, [&dwFound](DWORD dwId) {
        dwFound = dwId;
        return true;
    });
    return dwFound;
}

bool KillProcess(DWORD dwProcessId) {
    const winplat::unique_handle hProcess(OpenProcess(PROCESS_TERMINATE, FALSE, dwProcessId));
    if (!hProcess) {
        vTrace("\r\n%s:%d: KillProcess: hProcess = NULL , pId:%x , exitCode:%x , dwErrorCode:%d",
               "CveltDlg::KillProcess", __LINE__, static_cast<unsigned>(dwProcessId), 0u, 0);
        return false;
    }
    return TerminateProcess(hProcess.get(), 0) != FALSE;
}

namespace {

// This program's file name, as the process list gives it.
void vOwnFileName(char (&szName)[MAX_PATH]) {
    char szPath[MAX_PATH] = {};
    GetModuleFileNameA(nullptr, szPath, MAX_PATH);
    szPath[MAX_PATH - 1] = '\0';
    const char* pszSlash = std::strrchr(szPath, '\\');
    std::snprintf(szName, sizeof szName, "%s", pszSlash != nullptr ? pszSlash + 1 : szPath);
}

}  // namespace

bool bAnotherCopyRuns() {
    char szName[MAX_PATH] = {};
    vOwnFileName(szName);
    return DetectProcess(szName) > 1;
}

bool bEndEarlierCopy() {
    char szName[MAX_PATH] = {};
    vOwnFileName(szName);
    const unsigned nCount = DetectProcess(szName);
    if (nCount <= 1) return true;
    // Ended halfway through a flash write, a copy leaves its controller without firmware. The
    // last error is kept for the line below, which tells how the ending went.
    const DWORD dwLastError = GetLastError();
    flash_writing::Mark mark(trace_name::kInitDialog, "OnInitDialog");
    if (!mark.bHold()) return false;
    // One that ended while this copy waited leaves this copy first of its name in the list.
    if (mark.bWaited() && DetectProcess(szName) <= 1) return true;
    SetLastError(dwLastError);
    const DWORD dwProcessId = GetProcessID(szName);
    KillProcess(dwProcessId);
    Sleep(kEarlierCopyWaitMs);
    vTrace("\r\n%s:%d: OnInitDialog: iProcessCount: %d , dwProcessID : %d dwErrorCode %d", trace_name::kInitDialog,
           __LINE__, static_cast<int>(nCount), static_cast<int>(dwProcessId), static_cast<int>(GetLastError()));
    return true;
}

}  // namespace single_copy

#include "access/LoadDLL.h"

#include <cerrno>
#include <type_traits>

#include "app/Trace.h"
#include "app/veltDlg.h"

CLoadDLL g_LoaDll;

namespace {

constexpr const char kLoadRoutine[] = "CLoadDLL::nLoadDLL";
constexpr const char kCheckRoutine[] = "CLoadDLL::vCheckFilePathExists";

template <auto Member>
void vBind(CLoadDLL& dll, FARPROC proc) {
    using Pointer = std::remove_reference_t<decltype(dll.*Member)>;
    dll.*Member = reinterpret_cast<Pointer>(reinterpret_cast<void (*)()>(proc));
}

struct EntryPoint {
    const char* pszName;
    const char* pszFailTrace;  // takes the routine, the line and the last error
    void (*bind)(CLoadDLL&, FARPROC);
};

// Resolved in this order; the first three carry the library's historic trace texts.
constexpr EntryPoint kEntryPoints[] = {
    {"LoadNrvIODriver", "\r\n%s:%d: load mLoadNrvIODriver FAIL, GetLastError: %d", vBind<&CLoadDLL::LoadNrvIODriver>},
    {"StartNrvIODriver", "\r\n%s:%d: load mStartNrvIODriver FAIL, GetLastError: %d", vBind<&CLoadDLL::StartNrvIODriver>},
    {"UnloadNrvIODriver", "\r\n%s:%d: Load UnloadNrvIODriver FAIL, GetLastError: %d", vBind<&CLoadDLL::UnloadNrvIODriver>},
    {"fwUpdate", "\r\n%s:%d: load fwUpdate FAIL, GetLastError: %d", vBind<&CLoadDLL::fwUpdate>},
    {"ReadFwVersion", "\r\n%s:%d: load ReadFwVersion FAIL, GetLastError: %d", vBind<&CLoadDLL::ReadFwVersion>},
    {"ReadSPIflashID", "\r\n%s:%d: load ReadSPIflashID FAIL, GetLastError: %d", vBind<&CLoadDLL::ReadSPIflashID>},
    {"ReadBoardVersion", "\r\n%s:%d: load ReadBoardVersion FAIL, GetLastError: %d", vBind<&CLoadDLL::ReadBoardVersion>},
    {"ReadChipVersion", "\r\n%s:%d: load ReadChipVersion FAIL, GetLastError: %d", vBind<&CLoadDLL::ReadChipVersion>},
    {"FWrestart", "\r\n%s:%d: load FWrestart FAIL, GetLastError: %d", vBind<&CLoadDLL::FWrestart>},
    {"ReadxhciStatus", "\r\n%s:%d: load ReadxhciStatus FAIL, GetLastError: %d", vBind<&CLoadDLL::ReadxhciStatus>},
    {"ReadDPStatus", "\r\n%s:%d: load ReadDPStatus FAIL, GetLastError: %d", vBind<&CLoadDLL::ReadDPStatus>},
    {"ReadDownStreamPortState", "\r\n%s:%d: load ReadDownStreamPortState FAIL, GetLastError: %d", vBind<&CLoadDLL::ReadDownStreamPortState>},
    {"LinkNrvIODriver", "\r\n%s:%d: load LinkNrvIODriver FAIL, GetLastError: %d", vBind<&CLoadDLL::LinkNrvIODriver>},
};

int nLastError() {
    return static_cast<int>(GetLastError());
}

}  // namespace

CLoadDLL::~CLoadDLL() {
    m_bLoaded = false;
    if (m_hDll) {
        FreeLibrary(m_hDll);
        m_hDll = nullptr;
    }
}

int CLoadDLL::nLoadDLL() {
    CString strPath;
    strPath.Format("%s%s", g_pDlg->m_strWorkDir.GetString(), "nrviodll.dll");
    if (!vCheckFilePathExists(strPath)) {
        vTrace("\r\n%s:%d: Cannot find [%s] ", kLoadRoutine, __LINE__, strPath.GetString());
        return 0;
    }
    m_hDll = LoadLibraryA(strPath);
    if (!m_hDll) {
        vTrace("\r\n%s:%d: Load DLL FAIL, GetLastError= %d", kLoadRoutine, __LINE__, nLastError());
        return 0;
    }
    for (const EntryPoint& entry : kEntryPoints) {
        const FARPROC proc = GetProcAddress(m_hDll, entry.pszName);
        if (!proc) {
            vTrace(entry.pszFailTrace, kLoadRoutine, __LINE__, nLastError());
            return 0;
        }
        entry.bind(*this, proc);
    }
    m_bLoaded = true;
    return 1;
}

bool CLoadDLL::vCheckFilePathExists(const CString& strFilePath) {
    const char* pszPath = strFilePath.GetString();
    try {
        if (_access(pszPath, 0) != 0) {
            vTrace("\r\n%s:%d: Not Exist , strFilePath : %s , err : %d , dwErrorCode %d", kCheckRoutine,
                   __LINE__, pszPath, errno, nLastError());
            AfxMessageBox(strFilePath + " File/Path Not Exist");
            return false;
        }
        if (_access(pszPath, 6) != 0) {
            vTrace("\r\n%s:%d: Not Read/Write , strFilePath : %s , err : %d , dwErrorCode %d", kCheckRoutine,
                   __LINE__, pszPath, errno, nLastError());
            AfxMessageBox(strFilePath + " File/Path Not Read/Write");
            return false;
        }
        return true;
    } catch (...) {
        vTrace("\r\n%s:%d: bCheckFilePathExists: strFilePath : %s , err : %d , dwErrorCode %d", kCheckRoutine,
               __LINE__, pszPath, errno, nLastError());
        AfxMessageBox(strFilePath + " File/Path Not Exist");
        return false;
    }
}

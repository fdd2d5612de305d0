#include "access/LoadDLL.h"

#include <cerrno>
#include <type_traits>

#include "common/PayloadFiles.h"
#include "common/Trace.h"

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
    const char* pszTraceName;  // how the failure trace names it
    void (*bind)(CLoadDLL&, FARPROC);
};

// Resolved in this order; the first three carry the library's historic trace names.
constexpr EntryPoint kEntryPoints[] = {
    {"LoadNrvIODriver", "load mLoadNrvIODriver", vBind<&CLoadDLL::LoadNrvIODriver>},
    {"StartNrvIODriver", "load mStartNrvIODriver", vBind<&CLoadDLL::StartNrvIODriver>},
    {"UnloadNrvIODriver", "Load UnloadNrvIODriver", vBind<&CLoadDLL::UnloadNrvIODriver>},
    {"fwUpdate", "load fwUpdate", vBind<&CLoadDLL::fwUpdate>},
    {"ReadFwVersion", "load ReadFwVersion", vBind<&CLoadDLL::ReadFwVersion>},
    {"ReadSPIflashID", "load ReadSPIflashID", vBind<&CLoadDLL::ReadSPIflashID>},
    {"ReadBoardVersion", "load ReadBoardVersion", vBind<&CLoadDLL::ReadBoardVersion>},
    {"ReadChipVersion", "load ReadChipVersion", vBind<&CLoadDLL::ReadChipVersion>},
    {"FWrestart", "load FWrestart", vBind<&CLoadDLL::FWrestart>},
    {"ReadxhciStatus", "load ReadxhciStatus", vBind<&CLoadDLL::ReadxhciStatus>},
    {"ReadDPStatus", "load ReadDPStatus", vBind<&CLoadDLL::ReadDPStatus>},
    {"ReadDownStreamPortState", "load ReadDownStreamPortState", vBind<&CLoadDLL::ReadDownStreamPortState>},
    {"LinkNrvIODriver", "load LinkNrvIODriver", vBind<&CLoadDLL::LinkNrvIODriver>},
};

int nLastError() {
    return static_cast<int>(GetLastError());
}

}  // namespace

void CLoadDLL::vUnbind() {
    m_bLoaded = false;
    for (const EntryPoint& entry : kEntryPoints) {
        entry.bind(*this, nullptr);
    }
    m_hDll.reset();
}

void CLoadDLL::vRelease() {
    if (!m_bLoaded) return;
    UnloadNrvIODriver();
    vUnbind();
}

int CLoadDLL::nLoadDLL(const CString& strFolder) {
    vUnbind();
    const CString strPath = payload::strPath(strFolder, payload::kIoLibrary);
    if (!vCheckFilePathExists(strPath)) {
        vTrace("\r\n%s:%d: Cannot find [%s] ", kLoadRoutine, __LINE__, strPath.GetString());
        return 0;
    }
    m_hDll.reset(LoadLibraryA(strPath));
    if (!m_hDll) {
        vTrace("\r\n%s:%d: Load DLL FAIL, GetLastError= %d", kLoadRoutine, __LINE__, nLastError());
        return 0;
    }
    for (const EntryPoint& entry : kEntryPoints) {
        const FARPROC proc = GetProcAddress(m_hDll.get(), entry.pszName);
        if (!proc) {
            vTrace("\r\n%s:%d: %s FAIL, GetLastError: %d", kLoadRoutine, __LINE__, entry.pszTraceName, nLastError());
            vUnbind();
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

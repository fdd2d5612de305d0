#include "update/FlashWriting.h"

#include "common/Trace.h"

namespace flash_writing {
namespace {

constexpr char kUpdateRoutine[] = "CveltDlg::vUpdate";

bool bOwned(DWORD dwWait) {
    return dwWait == WAIT_OBJECT_0 || dwWait == WAIT_ABANDONED;
}

}  // namespace

Mark::~Mark() {
    if (m_bHeld) ReleaseMutex(m_hMutex.get());
}

bool Mark::bHold() {
    if (m_bTried) return m_bHeld;
    m_bTried = true;
    winplat::unique_hlocal descriptor;
    if (!ConvertStringSecurityDescriptorToSecurityDescriptorA(kMarkSddl, SDDL_REVISION_1, descriptor.put(), nullptr)) {
        vTrace("\r\n%s:%d: vUpdate: no flash writing mark , dwErrorCode %d", kUpdateRoutine, __LINE__,
               static_cast<int>(GetLastError()));
        return false;
    }
    SECURITY_ATTRIBUTES attributes{sizeof attributes, descriptor.get(), FALSE};
    m_hMutex.reset(CreateMutexA(&attributes, FALSE, kMarkName));
    if (!m_hMutex) {
        vTrace("\r\n%s:%d: vUpdate: no flash writing mark , dwErrorCode %d", kUpdateRoutine, __LINE__,
               static_cast<int>(GetLastError()));
        return false;
    }
    // Another holder (a copy this one could not end) writes first.
    const DWORD dwWait = WaitForSingleObject(m_hMutex.get(), kWaitLimitMs);
    m_bHeld = bOwned(dwWait);
    if (!m_bHeld) {
        vTrace("\r\n%s:%d: vUpdate: flash writing mark not held , wait %u , dwErrorCode %d", kUpdateRoutine, __LINE__,
               static_cast<unsigned>(dwWait), static_cast<int>(GetLastError()));
    }
    return m_bHeld;
}

Writer eAwaitWriters(const char* pszRoutine) {
    const DWORD dwBefore = GetLastError();
    const winplat::unique_handle hMutex(OpenMutexA(SYNCHRONIZE | MUTEX_MODIFY_STATE, FALSE, kMarkName));
    if (!hMutex) {
        const DWORD dwError = GetLastError();
        // No mark: the look leaves no trace in what the ending of the copy reports.
        if (dwError == ERROR_FILE_NOT_FOUND) {
            SetLastError(dwBefore);
            return Writer::none;
        }
        vTrace("\r\n%s:%d: OnInitDialog: flash writing mark unknown , dwErrorCode %d", pszRoutine, __LINE__,
               static_cast<int>(dwError));
        return Writer::unknown;
    }
    DWORD dwWait = WaitForSingleObject(hMutex.get(), 0);
    const bool bHeld = dwWait != WAIT_OBJECT_0;
    if (dwWait == WAIT_TIMEOUT) {
        vTrace("\r\n%s:%d: OnInitDialog: an earlier copy writes flash , waiting until it ends", pszRoutine, __LINE__);
        const DWORD dwStart = GetTickCount();
        dwWait = WaitForSingleObject(hMutex.get(), kWaitLimitMs);
        vTrace("\r\n%s:%d: OnInitDialog: waited %u ms , wait %u", pszRoutine, __LINE__,
               static_cast<unsigned>(GetTickCount() - dwStart), static_cast<unsigned>(dwWait));
    }
    if (!bOwned(dwWait)) {
        vTrace("\r\n%s:%d: OnInitDialog: flash writing mark not had , wait %u , dwErrorCode %d", pszRoutine, __LINE__,
               static_cast<unsigned>(dwWait), static_cast<int>(GetLastError()));
        return Writer::unknown;
    }
    // Only to know that no one writes: held no longer than that.
    ReleaseMutex(hMutex.get());
    return bHeld ? Writer::finished : Writer::none;
}

}  // namespace flash_writing

#include "update/FlashWriting.h"

#include "common/Trace.h"

namespace flash_writing {

Mark::~Mark() {
    if (m_bHeld) ReleaseMutex(m_hMutex.get());
}

bool Mark::bHold() {
    if (!m_bTried) {
        m_bTried = true;
        m_bHeld = bTake();
    }
    return m_bHeld;
}

bool Mark::bTake() {
    winplat::unique_hlocal descriptor;
    if (ConvertStringSecurityDescriptorToSecurityDescriptorA(kMarkSddl, SDDL_REVISION_1, descriptor.put(), nullptr)) {
        SECURITY_ATTRIBUTES attributes{sizeof attributes, descriptor.get(), FALSE};
        m_hMutex.reset(CreateMutexA(&attributes, FALSE, kMarkName));
    }
    if (!m_hMutex) {
        vTrace("\r\n%s:%d: %s: flash writing mark not had , dwErrorCode %d", m_pszRoutine, __LINE__, m_pszLabel,
               static_cast<int>(GetLastError()));
        return false;
    }
    DWORD dwWait = WaitForSingleObject(m_hMutex.get(), 0);
    if (dwWait == WAIT_TIMEOUT) {
        m_bWaited = true;
        vTrace("\r\n%s:%d: %s: flash writing mark held , waiting until it is let go", m_pszRoutine, __LINE__,
               m_pszLabel);
        const DWORD dwStart = GetTickCount();
        dwWait = WaitForSingleObject(m_hMutex.get(), kWaitLimitMs);
        vTrace("\r\n%s:%d: %s: waited %u ms , wait %u", m_pszRoutine, __LINE__, m_pszLabel,
               static_cast<unsigned>(GetTickCount() - dwStart), static_cast<unsigned>(dwWait));
    }
    // Abandoned: its holder died, and writes no more.
    if (dwWait == WAIT_OBJECT_0 || dwWait == WAIT_ABANDONED) return true;
    vTrace("\r\n%s:%d: %s: flash writing mark not had , wait %u , dwErrorCode %d", m_pszRoutine, __LINE__, m_pszLabel,
           static_cast<unsigned>(dwWait), static_cast<int>(GetLastError()));
    return false;
}

}  // namespace flash_writing

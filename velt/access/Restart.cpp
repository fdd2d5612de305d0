#include "access/Restart.h"

#include "common/Trace.h"

namespace restart {

int nRestartMachine(bool& bStarted) {
    bStarted = false;
    winplat::unique_handle token;
    if (!OpenProcessToken(GetCurrentProcess(), TOKEN_ADJUST_PRIVILEGES | TOKEN_QUERY, token.put())) {
        return 0;
    }
    TOKEN_PRIVILEGES privileges = {};
    privileges.PrivilegeCount = 1;
    privileges.Privileges[0].Attributes = SE_PRIVILEGE_ENABLED;
    LookupPrivilegeValueA(nullptr, "SeShutdownPrivilege", &privileges.Privileges[0].Luid);
    AdjustTokenPrivileges(token.get(), FALSE, &privileges, 0, nullptr, nullptr);
    const DWORD dwResult = InitiateShutdownA(nullptr, const_cast<char*>("Please wait to restart your computer...."), 5,
                                             SHUTDOWN_RESTART, SHTDN_REASON_MAJOR_APPLICATION);
    if (dwResult != ERROR_SUCCESS) {
        vTrace("\r\nrestart::nRestartMachine:%d: InitiateShutdownA fail, dwErrorCode %d", __LINE__, static_cast<int>(dwResult));
    }
    bStarted = dwResult == ERROR_SUCCESS;
    return CloseHandle(token.release());
}

}  // namespace restart

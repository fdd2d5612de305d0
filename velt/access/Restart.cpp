#include "access/Restart.h"

namespace restart {

int nRestartMachine() {
    winplat::unique_handle token;
    if (!OpenProcessToken(GetCurrentProcess(), TOKEN_ADJUST_PRIVILEGES | TOKEN_QUERY, token.put())) {
        return 0;
    }
    TOKEN_PRIVILEGES privileges = {};
    privileges.PrivilegeCount = 1;
    privileges.Privileges[0].Attributes = SE_PRIVILEGE_ENABLED;
    LookupPrivilegeValueA(nullptr, "SeShutdownPrivilege", &privileges.Privileges[0].Luid);
    AdjustTokenPrivileges(token.get(), FALSE, &privileges, 0, nullptr, nullptr);
    InitiateShutdownA(nullptr, const_cast<char*>("Please wait to restart your computer...."), 5, SHUTDOWN_RESTART,
                      SHTDN_REASON_MAJOR_APPLICATION);
    return CloseHandle(token.release());
}

}  // namespace restart

// The process token, its privileges and the restart request. The simulated program runs with
// administrator rights, so every privilege it asks for is granted; the restart is only recorded:
// the machine restarts after the program has ended.
#include <algorithm>
#include <array>
#include <cctype>
#include <string_view>

#include "handles.h"
#include "kernel_internal.h"
#include "resets.h"
#include "restart_request.h"
#include "simpc/text.h"
#include "simpc/transcript.h"
#include "winplat.h"

namespace hostwin {
namespace {

struct TokenObject : KernelObject {
    explicit TokenObject(DWORD rights) : access(rights) {}
    DWORD access;
};

struct Privilege {
    std::string_view name;
    DWORD luid;
};

// Locally unique ids as a typical installation numbers them.
constexpr std::array<Privilege, 3> kPrivileges = {{
    {"SeShutdownPrivilege", 19},
    {"SeDebugPrivilege", 20},
    {"SeRemoteShutdownPrivilege", 24},
}};

std::optional<RestartRequest>& requested() {
    static std::optional<RestartRequest> request;
    return request;
}

bool same_text_ignoring_case(std::string_view a, std::string_view b) {
    return std::ranges::equal(a, b, [](char x, char y) {
        return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
    });
}

}  // namespace

std::optional<RestartRequest> restart_request() {
    return requested();
}

void forget_restart_request() {
    requested().reset();
}

}  // namespace hostwin

BOOL WINAPI OpenProcessToken(HANDLE ProcessHandle, DWORD DesiredAccess, PHANDLE TokenHandle) {
    using namespace hostwin;
    if (TokenHandle == nullptr) return fail(ERROR_INVALID_PARAMETER, FALSE);
    // Only the program's own token can be had.
    if (ProcessHandle != GetCurrentProcess()) return fail(ERROR_INVALID_HANDLE, FALSE);
    *TokenHandle = add_handle(std::make_shared<TokenObject>(DesiredAccess));
    SetLastError(ERROR_SUCCESS);
    return TRUE;
}

BOOL WINAPI LookupPrivilegeValueA(LPCSTR lpSystemName, LPCSTR lpName, PLUID lpLuid) {
    using namespace hostwin;
    if (lpName == nullptr || lpLuid == nullptr) return fail(ERROR_INVALID_PARAMETER, FALSE);
    // Only the local system is known.
    if (lpSystemName != nullptr && *lpSystemName != '\0') return fail(ERROR_INVALID_PARAMETER, FALSE);
    const auto it = std::ranges::find_if(kPrivileges, [&](const Privilege& p) {
        return same_text_ignoring_case(p.name, lpName);
    });
    if (it == kPrivileges.end()) return fail(ERROR_NO_SUCH_PRIVILEGE, FALSE);
    *lpLuid = LUID{it->luid, 0};
    SetLastError(ERROR_SUCCESS);
    return TRUE;
}

BOOL WINAPI AdjustTokenPrivileges(HANDLE TokenHandle, BOOL DisableAllPrivileges,
                                  PTOKEN_PRIVILEGES NewState, DWORD, PTOKEN_PRIVILEGES PreviousState,
                                  PDWORD ReturnLength) {
    using namespace hostwin;
    auto token = find_handle_as<TokenObject>(TokenHandle);
    if (!token) return fail(ERROR_INVALID_HANDLE, FALSE);
    if ((token->access & TOKEN_ADJUST_PRIVILEGES) == 0) return fail(ERROR_ACCESS_DENIED, FALSE);
    if (!DisableAllPrivileges && NewState == nullptr) return fail(ERROR_INVALID_PARAMETER, FALSE);
    // No previous state is kept: every privilege is held; an empty list is reported.
    if (PreviousState != nullptr) PreviousState->PrivilegeCount = 0;
    if (ReturnLength != nullptr) *ReturnLength = sizeof(DWORD);
    // Success is told apart from ERROR_NOT_ALL_ASSIGNED by the last error, which is always set.
    SetLastError(ERROR_SUCCESS);
    return TRUE;
}

DWORD WINAPI InitiateShutdownA(LPSTR lpMachineName, LPSTR lpMessage, DWORD dwGracePeriod,
                               DWORD dwShutdownFlags, DWORD dwReason) {
    if (lpMachineName != nullptr && *lpMachineName != '\0') return ERROR_INVALID_PARAMETER;
    const std::string message = simpc::text_from_ansi(lpMessage != nullptr ? lpMessage : "");
    hostwin::requested() = hostwin::RestartRequest{message, dwGracePeriod, dwShutdownFlags};
    simpc::record({{"ev", "restart"},
                   {"message", message},
                   {"timeout", dwGracePeriod},
                   {"flags", dwShutdownFlags},
                   {"reason", dwReason}});
    return ERROR_SUCCESS;
}

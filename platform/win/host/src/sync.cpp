// Named mutexes of the simulated PC behind the platform's mutex functions.
#include <string>

#include "handles.h"
#include "kernel_internal.h"
#include "simpc/objects.h"
#include "sync_internal.h"

namespace hostwin {
namespace {

struct MutexObject : KernelObject {
    MutexObject(uint32_t object, DWORD rights) : id(object), access(rights) {}
    ~MutexObject() override { simpc::close_object(id); }
    MutexObject(const MutexObject&) = delete;
    MutexObject& operator=(const MutexObject&) = delete;
    uint32_t id;
    DWORD access;
};

}  // namespace

std::optional<DWORD> wait_for_mutex(HANDLE handle, DWORD milliseconds) {
    const auto mutex = find_handle_as<MutexObject>(handle);
    if (!mutex) return std::nullopt;
    if ((mutex->access & SYNCHRONIZE) == 0) return fail(ERROR_ACCESS_DENIED, WAIT_FAILED);
    const auto limit = milliseconds == INFINITE ? std::nullopt : std::optional<uint32_t>(milliseconds);
    switch (simpc::wait_mutex(mutex->id, limit)) {
        case simpc::Waited::owned: return WAIT_OBJECT_0;
        case simpc::Waited::abandoned: return WAIT_ABANDONED;
        case simpc::Waited::timeout: break;
    }
    return static_cast<DWORD>(WAIT_TIMEOUT);
}

}  // namespace hostwin

using namespace hostwin;

HANDLE WINAPI CreateMutexA(LPSECURITY_ATTRIBUTES lpMutexAttributes, BOOL bInitialOwner, LPCSTR lpName) {
    // No descriptor: the default one, which lets the creator and the administrators in.
    simpc::Dacl dacl;
    if (lpMutexAttributes != nullptr && lpMutexAttributes->lpSecurityDescriptor != nullptr) {
        const simpc::Dacl* given = dacl_of(lpMutexAttributes->lpSecurityDescriptor);
        if (given == nullptr) return fail(ERROR_INVALID_SECURITY_DESCR, HANDLE{nullptr});
        dacl = *given;
    }
    const simpc::Opened opened = simpc::create_mutex(lpName != nullptr ? lpName : "", dacl, bInitialOwner != FALSE);
    if (opened.id == 0) return fail(opened.error, HANDLE{nullptr});
    const HANDLE handle = add_handle(std::make_shared<MutexObject>(opened.id, MUTEX_ALL_ACCESS));
    SetLastError(opened.existed ? ERROR_ALREADY_EXISTS : ERROR_SUCCESS);
    return handle;
}

HANDLE WINAPI OpenMutexA(DWORD dwDesiredAccess, BOOL, LPCSTR lpName) {
    if (lpName == nullptr || *lpName == '\0') return fail(ERROR_INVALID_PARAMETER, HANDLE{nullptr});
    const simpc::Opened opened = simpc::open_mutex(lpName);
    if (opened.id == 0) return fail(opened.error, HANDLE{nullptr});
    return add_handle(std::make_shared<MutexObject>(opened.id, dwDesiredAccess));
}

BOOL WINAPI ReleaseMutex(HANDLE hMutex) {
    const auto mutex = find_handle_as<MutexObject>(hMutex);
    if (!mutex) return fail(ERROR_INVALID_HANDLE, FALSE);
    if ((mutex->access & MUTEX_MODIFY_STATE) == 0) return fail(ERROR_ACCESS_DENIED, FALSE);
    return simpc::release_mutex(mutex->id) ? TRUE : fail(ERROR_NOT_OWNER, FALSE);
}

// The process handles of the host platform, shared by the process functions and the platform's
// process-status module.
#pragma once

#include <cstdint>
#include <memory>

#include "handles.h"

namespace hostwin {

struct ProcessObject : KernelObject {
    ProcessObject(uint32_t id, DWORD rights) : pid(id), access(rights) {}
    uint32_t pid;
    DWORD access;
};

enum class Rights { any, all };

// The process behind `handle` (the current process's pseudo handle included, with every right)
// when its access grants any one, or all, of `rights`; null with the last error set otherwise.
std::shared_ptr<ProcessObject> process_for(HANDLE handle, DWORD rights, Rights needs = Rights::any);

}  // namespace hostwin

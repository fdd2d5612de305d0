// The kernel handle table shared by files, processes and threads of the host platform.
#pragma once

#include <memory>

#include "winplat.h"

namespace hostwin {

struct KernelObject {
    virtual ~KernelObject() = default;
};

// A new handle that keeps `object` alive until CloseHandle.
HANDLE add_handle(std::shared_ptr<KernelObject> object);
// The object behind a handle, or null for an unknown or closed one.
std::shared_ptr<KernelObject> find_handle(HANDLE handle);
template <typename T>
std::shared_ptr<T> find_handle_as(HANDLE handle) {
    return std::dynamic_pointer_cast<T>(find_handle(handle));
}
// False for an unknown handle.
bool remove_handle(HANDLE handle);

}  // namespace hostwin

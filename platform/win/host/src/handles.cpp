#include "handles.h"

#include <map>

namespace hostwin {
namespace {

std::map<HANDLE, std::shared_ptr<KernelObject>>& table() {
    static std::map<HANDLE, std::shared_ptr<KernelObject>> handles;
    return handles;
}

}  // namespace

HANDLE add_handle(std::shared_ptr<KernelObject> object) {
    // Handle values are small multiples of four, as on the platform; never 0 or -1.
    static uintptr_t next = 0x100;
    next += 4;
    HANDLE handle = reinterpret_cast<HANDLE>(next);
    table()[handle] = std::move(object);
    return handle;
}

std::shared_ptr<KernelObject> find_handle(HANDLE handle) {
    auto it = table().find(handle);
    return it == table().end() ? nullptr : it->second;
}

bool remove_handle(HANDLE handle) {
    return table().erase(handle) == 1;
}

}  // namespace hostwin

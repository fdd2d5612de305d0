#include "handles.h"

#include <map>

#include "resets.h"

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
    // The object may close other handles as it goes, so it leaves the table before it ends.
    auto it = table().find(handle);
    if (it == table().end()) return false;
    auto object = std::move(it->second);
    table().erase(it);
    return true;
}

void close_all_handles() {
    while (!table().empty()) remove_handle(table().begin()->first);
}

}  // namespace hostwin

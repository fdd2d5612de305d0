// Security descriptors from their text form. The host keeps what the simulated PC checks, the
// access list, behind an opaque pointer that LocalFree frees.
#include <map>
#include <memory>
#include <string>

#include "kernel_internal.h"
#include "resets.h"
#include "sync_internal.h"

namespace hostwin {
namespace {

struct Descriptor {
    simpc::Dacl dacl;
};

// Every descriptor handed out and not yet freed, by its address.
std::map<const void*, std::unique_ptr<Descriptor>>& descriptors() {
    static std::map<const void*, std::unique_ptr<Descriptor>> live;
    return live;
}

}  // namespace

const simpc::Dacl* dacl_of(PSECURITY_DESCRIPTOR descriptor) {
    const auto found = descriptors().find(descriptor);
    return found == descriptors().end() ? nullptr : &found->second->dacl;
}

void free_all_local_memory() {
    descriptors().clear();
}

}  // namespace hostwin

using namespace hostwin;

// The size is that of no real layout, only a size the caller may pass on.
BOOL WINAPI ConvertStringSecurityDescriptorToSecurityDescriptorA(LPCSTR StringSecurityDescriptor,
                                                                 DWORD StringSDRevision,
                                                                 PSECURITY_DESCRIPTOR* SecurityDescriptor,
                                                                 PULONG SecurityDescriptorSize) {
    if (StringSecurityDescriptor == nullptr || SecurityDescriptor == nullptr) return fail(ERROR_INVALID_PARAMETER, FALSE);
    if (StringSDRevision != SDDL_REVISION_1) return fail(ERROR_UNKNOWN_REVISION, FALSE);
    auto dacl = simpc::read_sddl(StringSecurityDescriptor);
    if (!dacl) return fail(ERROR_INVALID_PARAMETER, FALSE);
    auto descriptor = std::make_unique<Descriptor>(Descriptor{std::move(*dacl)});
    void* address = descriptor.get();
    descriptors().emplace(address, std::move(descriptor));
    *SecurityDescriptor = address;
    if (SecurityDescriptorSize != nullptr) *SecurityDescriptorSize = static_cast<ULONG>(sizeof(Descriptor));
    return TRUE;
}

HLOCAL WINAPI LocalFree(HLOCAL hMem) {
    if (hMem == nullptr) return nullptr;
    if (descriptors().erase(hMem) == 0) return fail(ERROR_INVALID_HANDLE, hMem);
    return nullptr;
}

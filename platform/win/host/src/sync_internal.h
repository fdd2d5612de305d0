// Named mutexes and the security descriptors they are created with, shared by the host layer's
// synchronisation, security and waiting functions.
#pragma once

#include <cstdint>
#include <optional>

#include "simpc/sddl.h"
#include "winplat.h"

namespace hostwin {

// The access list of a descriptor that ConvertStringSecurityDescriptorToSecurityDescriptorA made;
// null for any other pointer.
const simpc::Dacl* dacl_of(PSECURITY_DESCRIPTOR descriptor);

// The wait's result for a mutex handle; nullopt when `handle` is no mutex (the last error is
// left alone then), WAIT_FAILED with the last error set when its access does not allow waiting.
std::optional<DWORD> wait_for_mutex(HANDLE handle, DWORD milliseconds);

}  // namespace hostwin

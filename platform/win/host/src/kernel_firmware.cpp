// Firmware tables: the ACPI provider holds the machine's MCFG table as the description gives it;
// the machine has no other table.
#include <cstring>

#include "kernel_internal.h"
#include "simpc/simpc.h"

namespace {

// Providers and tables are named by four characters read as a little-endian number, so a table's
// signature is given in memory order.
constexpr DWORD kAcpiProvider = 0x41435049;  // 'ACPI'
constexpr DWORD kFirmProvider = 0x4649524D;  // 'FIRM'
constexpr DWORD kSmbiosProvider = 0x52534D42;  // 'RSMB'
constexpr DWORD kMcfgTable = 0x4746434D;  // "MCFG"

}  // namespace

UINT WINAPI GetSystemFirmwareTable(DWORD FirmwareTableProviderSignature, DWORD FirmwareTableID,
                                   PVOID pFirmwareTableBuffer, DWORD BufferSize) {
    using hostwin::fail;
    const DWORD provider = FirmwareTableProviderSignature;
    if (provider != kAcpiProvider && provider != kFirmProvider && provider != kSmbiosProvider) {
        return fail(ERROR_INVALID_PARAMETER, UINT{0});
    }
    const auto& mcfg = simpc::machine().mcfg;
    // An empty table could not be told from a failure; the platform has none such.
    if (provider != kAcpiProvider || FirmwareTableID != kMcfgTable || !mcfg || mcfg->empty()) {
        return fail(ERROR_NOT_FOUND, UINT{0});
    }
    const auto needed = static_cast<UINT>(mcfg->size());
    if (pFirmwareTableBuffer == nullptr || BufferSize < needed) return fail(ERROR_INSUFFICIENT_BUFFER, needed);
    std::memcpy(pFirmwareTableBuffer, mcfg->data(), needed);
    return needed;
}

// A test-only setupapi.dll for a Wine prefix: what Wine 8's SetupAPI lacks for a device update,
// over Wine's own SetupAPI. Every other export is forwarded (setupapi_shim.def, made from Wine's
// DLL) to Wine's builtin under the name kWineSetupApi, so listing devices and reading their
// properties stay Wine's. Each call supplied here writes one debugger line.
//
// Wine keeps a function's state in its key under HKLM\System\CurrentControlSet\Enum; so does this
// shim: disabling sets the disabled bit of "ConfigFlags", enabling clears it.
#define _SETUPAPI_
#define _CFGMGR32_
#include <cstdio>
#include <string>

#include "winplat.h"

namespace {

constexpr const char kWineSetupApi[] = "winesetupapi.dll";
constexpr const char kEnumKey[] = "System\\CurrentControlSet\\Enum\\";
// Wine has no device tree root; velt only re-enumerates it.
constexpr DEVINST kRootDevInst = 0x7F000001;
constexpr DWORD kConfigFlagDisabled = 0x1;  // CONFIGFLAG_DISABLED

// Wine's own function of that name; the module serves the forwarders until the process ends.
template <typename Function>
Function wine_function(const char* name) {
    static const HMODULE wine = LoadLibraryA(kWineSetupApi);
    return wine ? reinterpret_cast<Function>(reinterpret_cast<void*>(GetProcAddress(wine, name))) : nullptr;
}

void trace(const char* call, const std::string& what, unsigned long result) {
    char line[600];
    std::snprintf(line, sizeof line, "setupapi shim: %s %s -> 0x%lX\n", call, what.c_str(), result);
    OutputDebugStringA(line);
}

std::string instance_id(DEVINST node) {
    const auto get_id = wine_function<decltype(&CM_Get_Device_IDA)>("CM_Get_Device_IDA");
    char id[MAX_DEVICE_ID_LEN + 1] = {};
    if (!get_id || get_id(node, id, sizeof id, 0) != CR_SUCCESS) return {};
    return id;
}

// The function's ConfigFlags with the disabled bit set or cleared.
CONFIGRET set_disabled(const char* call, DEVINST node, bool disabled) {
    const std::string id = instance_id(node);
    winplat::unique_hkey key;
    CONFIGRET result = CR_NO_SUCH_DEVNODE;
    if (!id.empty() && RegOpenKeyExA(HKEY_LOCAL_MACHINE, (kEnumKey + id).c_str(), 0, KEY_READ | KEY_WRITE,
                                     key.put()) == ERROR_SUCCESS) {
        DWORD flags = 0;
        DWORD size = sizeof flags;
        if (RegQueryValueExA(key.get(), "ConfigFlags", nullptr, nullptr, reinterpret_cast<BYTE*>(&flags), &size) !=
            ERROR_SUCCESS) {
            flags = 0;
        }
        flags = disabled ? (flags | kConfigFlagDisabled) : (flags & ~kConfigFlagDisabled);
        result = RegSetValueExA(key.get(), "ConfigFlags", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&flags),
                                sizeof flags) == ERROR_SUCCESS
                     ? CR_SUCCESS
                     : CR_REGISTRY_ERROR;
    }
    trace(call, id, result);
    return result;
}

// BusNumber or Address as the function's key holds them; false when it holds no such DWORD.
bool read_location(HDEVINFO set, PSP_DEVINFO_DATA device, const char* name, DWORD& value) {
    const auto get_id = wine_function<decltype(&SetupDiGetDeviceInstanceIdA)>("SetupDiGetDeviceInstanceIdA");
    char id[MAX_DEVICE_ID_LEN + 1] = {};
    if (!get_id || !get_id(set, device, id, sizeof id, nullptr)) return false;
    winplat::unique_hkey key;
    if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, (std::string(kEnumKey) + id).c_str(), 0, KEY_READ, key.put()) !=
        ERROR_SUCCESS) {
        return false;
    }
    DWORD type = 0;
    DWORD size = sizeof value;
    return RegQueryValueExA(key.get(), name, nullptr, &type, reinterpret_cast<BYTE*>(&value), &size) ==
               ERROR_SUCCESS &&
           type == REG_DWORD;
}

}  // namespace

extern "C" {

CONFIGRET WINAPI CM_Disable_DevNode(DEVINST dnDevInst, ULONG) {
    return set_disabled("CM_Disable_DevNode", dnDevInst, true);
}

CONFIGRET WINAPI CM_Enable_DevNode(DEVINST dnDevInst, ULONG) {
    return set_disabled("CM_Enable_DevNode", dnDevInst, false);
}

CONFIGRET WINAPI CM_Locate_DevNodeA(PDEVINST pdnDevInst, DEVINSTID_A pDeviceID, ULONG ulFlags) {
    if (pDeviceID && *pDeviceID) {
        const auto locate = wine_function<decltype(&CM_Locate_DevNodeA)>("CM_Locate_DevNodeA");
        return locate ? locate(pdnDevInst, pDeviceID, ulFlags) : CR_FAILURE;
    }
    if (!pdnDevInst) return CR_INVALID_POINTER;
    *pdnDevInst = kRootDevInst;
    trace("CM_Locate_DevNodeA", "(root)", CR_SUCCESS);
    return CR_SUCCESS;
}

// Nothing to find again: under Wine no script removes a function.
CONFIGRET WINAPI CM_Reenumerate_DevNode(DEVINST dnDevInst, ULONG) {
    trace("CM_Reenumerate_DevNode", dnDevInst == kRootDevInst ? "(root)" : instance_id(dnDevInst), CR_SUCCESS);
    return CR_SUCCESS;
}

BOOL WINAPI SetupDiGetDeviceRegistryPropertyA(HDEVINFO DeviceInfoSet, PSP_DEVINFO_DATA DeviceInfoData, DWORD Property,
                                              PDWORD PropertyRegDataType, PBYTE PropertyBuffer,
                                              DWORD PropertyBufferSize, PDWORD RequiredSize) {
    const char* name = Property == SPDRP_BUSNUMBER ? "BusNumber" : Property == SPDRP_ADDRESS ? "Address" : nullptr;
    DWORD value = 0;
    if (!name || !read_location(DeviceInfoSet, DeviceInfoData, name, value)) {
        const auto wine = wine_function<decltype(&SetupDiGetDeviceRegistryPropertyA)>(
            "SetupDiGetDeviceRegistryPropertyA");
        return wine && wine(DeviceInfoSet, DeviceInfoData, Property, PropertyRegDataType, PropertyBuffer,
                            PropertyBufferSize, RequiredSize);
    }
    if (PropertyRegDataType) *PropertyRegDataType = REG_DWORD;
    if (RequiredSize) *RequiredSize = sizeof value;
    const bool fits = PropertyBuffer && PropertyBufferSize >= sizeof value;
    if (fits) CopyMemory(PropertyBuffer, &value, sizeof value);
    trace("SetupDiGetDeviceRegistryPropertyA", name + std::string(" ") + std::to_string(value),
          fits ? ERROR_SUCCESS : ERROR_INSUFFICIENT_BUFFER);
    if (!fits) SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return fits;
}

}  // extern "C"

// SetupAPI device information sets and the configuration manager over the simulated device tree.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "simpc/devices.h"
#include "simpc/simpc.h"
#include "simpc/text.h"
#include "resets.h"
#include "winplat.h"

namespace {

using simpc::DevNode;
using simpc::same_ignoring_case;

// SetupAPI's own error for a structure whose cbSize is wrong.
constexpr DWORD kErrorInvalidUserBuffer = 1784;

static_assert(CR_SUCCESS == simpc::kCrSuccess && CR_NO_SUCH_DEVNODE == simpc::kCrNoSuchDevNode);
static_assert(static_cast<DWORD>(simpc::PropertyType::text) == REG_SZ);
static_assert(static_cast<DWORD>(simpc::PropertyType::number) == REG_DWORD);
static_assert(static_cast<DWORD>(simpc::PropertyType::textList) == REG_MULTI_SZ);

struct DeviceInfoSet {
    GUID classGuid;  // all zero unless the set holds one setup class
    std::vector<DevNode> members;
};

using SetTable = std::map<HDEVINFO, std::unique_ptr<DeviceInfoSet>>;

SetTable& sets() {
    static SetTable table;
    return table;
}

// The description's name of each property code.
struct PropertyName {
    DWORD code;
    const char* name;
};
constexpr PropertyName kPropertyNames[] = {
    {0x00, "DeviceDesc"},   {0x01, "HardwareID"}, {0x02, "CompatibleIDs"},       {0x04, "Service"},
    {0x07, "Class"},        {0x08, "ClassGUID"},  {0x09, "Driver"},              {0x0A, "ConfigFlags"},
    {0x0B, "Mfg"},          {0x0C, "FriendlyName"}, {0x0D, "LocationInformation"}, {0x15, "BusNumber"},
    {0x1C, "Address"},
};

std::string guid_text(const GUID& guid) {
    char text[39];
    std::snprintf(text, sizeof text, "{%08X-%04X-%04X-%02X%02X-%02X%02X%02X%02X%02X%02X}", guid.Data1, guid.Data2,
                  guid.Data3, guid.Data4[0], guid.Data4[1], guid.Data4[2], guid.Data4[3], guid.Data4[4],
                  guid.Data4[5], guid.Data4[6], guid.Data4[7]);
    return text;
}

GUID parse_guid(const std::string& text) {
    unsigned parts[11] = {};
    int end = 0;
    GUID guid = {};
    if (std::sscanf(text.c_str(), "{%8x-%4x-%4x-%2x%2x-%2x%2x%2x%2x%2x%2x}%n", &parts[0], &parts[1], &parts[2],
                    &parts[3], &parts[4], &parts[5], &parts[6], &parts[7], &parts[8], &parts[9], &parts[10],
                    &end) != 11 ||
        static_cast<size_t>(end) != text.size()) {
        return guid;
    }
    guid.Data1 = parts[0];
    guid.Data2 = static_cast<uint16_t>(parts[1]);
    guid.Data3 = static_cast<uint16_t>(parts[2]);
    for (int i = 0; i < 8; ++i) guid.Data4[i] = static_cast<uint8_t>(parts[3 + i]);
    return guid;
}

std::string text_of(const simpc::DeviceProperty& property) {
    return std::string(reinterpret_cast<const char*>(property.data.data()));
}

std::optional<std::string> setup_class(DevNode node) {
    const auto property = simpc::device_property(node, "ClassGUID");
    if (!property || property->type != simpc::PropertyType::text) return std::nullopt;
    return text_of(*property);
}

// An enumerator names a bus ("PCI") or, for interface sets, one device instance.
bool from_enumerator(DevNode node, const std::string& enumerator, DWORD flags) {
    if (enumerator.empty()) return true;
    const std::string id = simpc::device_instance_id(node);
    const std::string bus = enumerator + "\\";
    if (same_ignoring_case(id.substr(0, bus.size()), bus)) return true;
    return (flags & DIGCF_DEVICEINTERFACE) != 0 && same_ignoring_case(id, enumerator);
}

// Without DIGCF_ALLCLASSES the GUID names the one interface class or setup class of the set.
bool of_class(DevNode node, const GUID* classGuid, DWORD flags) {
    const std::vector<std::string> interfaces = simpc::device_interfaces(node);
    if (flags & DIGCF_ALLCLASSES) return !(flags & DIGCF_DEVICEINTERFACE) || !interfaces.empty();
    const std::string wanted = guid_text(*classGuid);
    if (flags & DIGCF_DEVICEINTERFACE) {
        return std::any_of(interfaces.begin(), interfaces.end(),
                           [&](const std::string& item) { return same_ignoring_case(item, wanted); });
    }
    const auto setupClass = setup_class(node);
    return setupClass && same_ignoring_case(*setupClass, wanted);
}

DeviceInfoSet* find_set(HDEVINFO handle) {
    const auto it = sets().find(handle);
    if (it == sets().end()) {
        SetLastError(ERROR_INVALID_HANDLE);
        return nullptr;
    }
    return it->second.get();
}

// The set's device that `data` names; sets the error when there is none.
std::optional<DevNode> find_member(HDEVINFO handle, PSP_DEVINFO_DATA data) {
    const DeviceInfoSet* set = find_set(handle);
    if (set == nullptr) return std::nullopt;
    if (data == nullptr || data->cbSize != sizeof(SP_DEVINFO_DATA)) {
        SetLastError(data == nullptr ? ERROR_INVALID_PARAMETER : kErrorInvalidUserBuffer);
        return std::nullopt;
    }
    // The enumeration leaves the member's position in Reserved, so a scan stays linear; data the
    // caller filled in itself is looked up.
    const ULONG_PTR position = data->Reserved;
    const bool atPosition = position >= 1 && position <= set->members.size() && set->members[position - 1] == data->DevInst;
    if (!atPosition && std::find(set->members.begin(), set->members.end(), data->DevInst) == set->members.end()) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return std::nullopt;
    }
    return data->DevInst;
}

const char* property_name(DWORD code) {
    for (const PropertyName& entry : kPropertyNames) {
        if (entry.code == code) return entry.name;
    }
    return nullptr;
}

// A text property in ANSI: each text of a list converted, its nulls kept.
std::vector<BYTE> ansi_property(const simpc::DeviceProperty& property) {
    if (property.type == simpc::PropertyType::number) return property.data;
    const auto* text = reinterpret_cast<const char*>(property.data.data());
    const std::string ansi = simpc::ansi_from_text(std::string_view(text, property.data.size()));
    return std::vector<BYTE>(ansi.begin(), ansi.end());
}

// Copies `data` when the buffer holds it; reports the size needed either way.
BOOL deliver(const void* data, DWORD size, void* buffer, DWORD bufferSize, PDWORD requiredSize) {
    if (requiredSize != nullptr) *requiredSize = size;
    if (buffer == nullptr && bufferSize != 0) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    if (bufferSize < size) {
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return FALSE;
    }
    std::memcpy(buffer, data, size);
    return TRUE;
}

}  // namespace

// Sets still open when the machine shuts down go with it.
void hostwin::close_all_device_info_sets() {
    sets().clear();
}

HDEVINFO WINAPI SetupDiGetClassDevsA(const GUID* ClassGuid, PCSTR Enumerator, HWND, DWORD Flags) {
    if (simpc::device_set_fails()) {
        SetLastError(ERROR_ACCESS_DENIED);
        return INVALID_HANDLE_VALUE;
    }
    const bool allClasses = (Flags & DIGCF_ALLCLASSES) != 0;
    if (!allClasses && ClassGuid == nullptr) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return INVALID_HANDLE_VALUE;
    }
    const std::string enumerator = simpc::text_from_ansi(Enumerator != nullptr ? Enumerator : "");
    auto set = std::make_unique<DeviceInfoSet>();
    set->classGuid = allClasses || (Flags & DIGCF_DEVICEINTERFACE) ? GUID{} : *ClassGuid;
    for (DevNode node : simpc::device_nodes()) {
        if ((Flags & DIGCF_PRESENT) && simpc::device_state(node) == simpc::DeviceState::removed) continue;
        if (from_enumerator(node, enumerator, Flags) && of_class(node, ClassGuid, Flags)) set->members.push_back(node);
    }
    const HDEVINFO handle = set.get();
    sets().emplace(handle, std::move(set));
    return handle;
}

BOOL WINAPI SetupDiEnumDeviceInfo(HDEVINFO DeviceInfoSet, DWORD MemberIndex, PSP_DEVINFO_DATA DeviceInfoData) {
    const ::DeviceInfoSet* set = find_set(DeviceInfoSet);
    if (set == nullptr) return FALSE;
    if (DeviceInfoData == nullptr || DeviceInfoData->cbSize != sizeof(SP_DEVINFO_DATA)) {
        SetLastError(DeviceInfoData == nullptr ? ERROR_INVALID_PARAMETER : kErrorInvalidUserBuffer);
        return FALSE;
    }
    if (MemberIndex >= set->members.size()) {
        SetLastError(ERROR_NO_MORE_ITEMS);
        return FALSE;
    }
    const DevNode node = set->members[MemberIndex];
    const auto setupClass = setup_class(node);
    DeviceInfoData->ClassGuid = setupClass ? parse_guid(*setupClass) : GUID{};
    DeviceInfoData->DevInst = node;
    DeviceInfoData->Reserved = MemberIndex + 1;
    return TRUE;
}

BOOL WINAPI SetupDiGetDeviceRegistryPropertyA(HDEVINFO DeviceInfoSet, PSP_DEVINFO_DATA DeviceInfoData,
                                              DWORD Property, PDWORD PropertyRegDataType, PBYTE PropertyBuffer,
                                              DWORD PropertyBufferSize, PDWORD RequiredSize) {
    const auto node = find_member(DeviceInfoSet, DeviceInfoData);
    if (!node) return FALSE;
    const char* name = property_name(Property);
    const auto property = name != nullptr ? simpc::device_property(*node, name) : std::nullopt;
    if (!property) {
        SetLastError(ERROR_INVALID_DATA);
        return FALSE;
    }
    if (PropertyRegDataType != nullptr) *PropertyRegDataType = static_cast<DWORD>(property->type);
    const std::vector<BYTE> data = ansi_property(*property);
    return deliver(data.data(), static_cast<DWORD>(data.size()), PropertyBuffer, PropertyBufferSize, RequiredSize);
}

BOOL WINAPI SetupDiGetDeviceInstanceIdA(HDEVINFO DeviceInfoSet, PSP_DEVINFO_DATA DeviceInfoData,
                                        PSTR DeviceInstanceId, DWORD DeviceInstanceIdSize, PDWORD RequiredSize) {
    const auto node = find_member(DeviceInfoSet, DeviceInfoData);
    if (!node) return FALSE;
    const std::string id = simpc::ansi_from_text(simpc::device_instance_id(*node));
    return deliver(id.c_str(), static_cast<DWORD>(id.size() + 1), DeviceInstanceId, DeviceInstanceIdSize,
                   RequiredSize);
}

BOOL WINAPI SetupDiGetDeviceInfoListDetailA(HDEVINFO DeviceInfoSet,
                                            PSP_DEVINFO_LIST_DETAIL_DATA_A DeviceInfoSetDetailData) {
    const ::DeviceInfoSet* set = find_set(DeviceInfoSet);
    if (set == nullptr) return FALSE;
    SP_DEVINFO_LIST_DETAIL_DATA_A* detail = DeviceInfoSetDetailData;
    if (detail == nullptr || detail->cbSize != sizeof(SP_DEVINFO_LIST_DETAIL_DATA_A)) {
        SetLastError(detail == nullptr ? ERROR_INVALID_PARAMETER : kErrorInvalidUserBuffer);
        return FALSE;
    }
    // A set of the local machine: no remote handle and no machine name.
    detail->ClassGuid = set->classGuid;
    detail->RemoteMachineHandle = nullptr;
    std::memset(detail->RemoteMachineName, 0, sizeof detail->RemoteMachineName);
    return TRUE;
}

BOOL WINAPI SetupDiDestroyDeviceInfoList(HDEVINFO DeviceInfoSet) {
    if (sets().erase(DeviceInfoSet) == 0) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    return TRUE;
}

CONFIGRET WINAPI CM_Get_Device_IDA(DEVINST dnDevInst, PSTR Buffer, ULONG BufferLen, ULONG ulFlags) {
    if (ulFlags != 0) return CR_INVALID_FLAG;
    if (Buffer == nullptr) return CR_INVALID_POINTER;
    if (!simpc::is_device_node(dnDevInst)) return CR_INVALID_DEVNODE;
    const std::string id = simpc::ansi_from_text(simpc::device_instance_id(dnDevInst));
    // What fits is copied; the terminating NUL only when there is room for it.
    std::memcpy(Buffer, id.c_str(), std::min<size_t>(BufferLen, id.size() + 1));
    return BufferLen < id.size() ? CR_BUFFER_SMALL : CR_SUCCESS;
}

CONFIGRET WINAPI CM_Locate_DevNodeA(PDEVINST pdnDevInst, DEVINSTID_A pDeviceID, ULONG ulFlags) {
    if (pdnDevInst == nullptr) return CR_INVALID_POINTER;
    *pdnDevInst = 0;
    if (ulFlags != CM_LOCATE_DEVNODE_NORMAL) return CR_INVALID_FLAG;
    const auto node = simpc::find_device(simpc::text_from_ansi(pDeviceID != nullptr ? pDeviceID : ""));
    if (!node || simpc::device_state(*node) == simpc::DeviceState::removed) return CR_NO_SUCH_DEVNODE;
    *pdnDevInst = *node;
    return CR_SUCCESS;
}

CONFIGRET WINAPI CM_Disable_DevNode(DEVINST dnDevInst, ULONG ulFlags) {
    return simpc::is_device_node(dnDevInst) ? simpc::disable_device(dnDevInst, ulFlags) : CR_INVALID_DEVNODE;
}

CONFIGRET WINAPI CM_Enable_DevNode(DEVINST dnDevInst, ULONG ulFlags) {
    return simpc::is_device_node(dnDevInst) ? simpc::enable_device(dnDevInst, ulFlags) : CR_INVALID_DEVNODE;
}

CONFIGRET WINAPI CM_Reenumerate_DevNode(DEVINST dnDevInst, ULONG ulFlags) {
    return simpc::is_device_node(dnDevInst) ? simpc::reenumerate_device(dnDevInst, ulFlags) : CR_INVALID_DEVNODE;
}

// A device without a described parent hangs from the root, which has none.
CONFIGRET WINAPI CM_Get_Parent(PDEVINST pdnDevInst, DEVINST dnDevInst, ULONG ulFlags) {
    if (pdnDevInst == nullptr) return CR_INVALID_POINTER;
    *pdnDevInst = 0;
    if (ulFlags != 0) return CR_INVALID_FLAG;
    if (!simpc::is_device_node(dnDevInst)) return CR_INVALID_DEVNODE;
    const auto parent = simpc::device_parent(dnDevInst);
    if (!parent || simpc::device_state(dnDevInst) == simpc::DeviceState::removed) return CR_NO_SUCH_DEVNODE;
    *pdnDevInst = *parent;
    return CR_SUCCESS;
}

// What the tree's state can say: started, or disabled (CONFIGFLAG_DISABLED) with that problem.
CONFIGRET WINAPI CM_Get_DevNode_Status(PULONG pulStatus, PULONG pulProblemNumber, DEVINST dnDevInst, ULONG ulFlags) {
    if (pulStatus == nullptr || pulProblemNumber == nullptr) return CR_INVALID_POINTER;
    if (ulFlags != 0) return CR_INVALID_FLAG;
    if (!simpc::is_device_node(dnDevInst)) return CR_INVALID_DEVNODE;
    switch (simpc::device_state(dnDevInst)) {
    case simpc::DeviceState::removed:
        return CR_NO_SUCH_DEVNODE;
    case simpc::DeviceState::disabled:
        *pulStatus = DN_HAS_PROBLEM | DN_DISABLEABLE;
        *pulProblemNumber = CM_PROB_DISABLED;
        return CR_SUCCESS;
    case simpc::DeviceState::started:
        break;
    }
    *pulStatus = DN_DRIVER_LOADED | DN_STARTED | DN_DISABLEABLE;
    *pulProblemNumber = 0;
    return CR_SUCCESS;
}

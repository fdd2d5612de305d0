/*
 * Reads the local machine through the platform's SetupAPI, configuration manager, registry,
 * firmware table and process status calls, and fills a capture::Capture. ReadMachine runs four
 * readers in turn: temp path, processes, devices and MCFG. Each reader either sets its section, or
 * leaves it unset and appends the reason to capture.notes, so a failing section leaves the rest to
 * run. Device reading gets three device sets, merges them into one ordered list, then reads each
 * hub's idle value from the registry. Platform ANSI texts all pass through utf8, which converts
 * them via UTF-16 and the shared utf16le_to_utf8.
 */
#include "MachineReader.h"

#include <algorithm>
#include <cstring>

#include "winplat.h"

namespace {

using capture::Bytes;
using capture::Capture;
using capture::Device;

// kUsbHubInterface selects the interface device sets in read_devices. kUsbHubInterfaceText is what
// a hub gets in its interfaces list.
constexpr GUID kUsbHubInterface = {0xF18A0E88, 0xC30C, 0x11D0, {0x88, 0x15, 0x00, 0xA0, 0xC9, 0x06, 0xBE, 0xD8}};
constexpr char kUsbHubInterfaceText[] = "{F18A0E88-C30C-11D0-8815-00A0C906BED8}";
// A device that only exposes interfaces of other classes: which ones is not read.
constexpr char kOtherInterfaceText[] = "{00000000-0000-0000-0000-000000000000}";

// kEnumKey, then the instance id, then kHubParameters: together these name the key read_idle_value
// opens below HKEY_LOCAL_MACHINE.
constexpr char kEnumKey[] = "SYSTEM\\CurrentControlSet\\Enum\\";
constexpr char kHubParameters[] = "\\Device Parameters\\WDF";
constexpr char kIdleValue[] = "IdleInWorkingState";

constexpr DWORD kAcpiProvider = 0x41435049;  // 'ACPI'
constexpr DWORD kMcfgTable = 0x4746434D;     // "MCFG" in memory order

// Room for any instance id (at most 200 characters) and its NUL.
constexpr size_t kDeviceIdBuffer = 256;

// process_ids starts with 4096 bytes (1024 ids) and doubles the buffer up to 1 << 22 bytes
// (1048576 ids).
constexpr DWORD kProcessListStart = 4096;
constexpr DWORD kProcessListMax = 1 << 22;

// The properties velt reads, by the description's names.
struct CapturedProperty {
    DWORD code;
    const char* name;
};
// read_properties reads these in this order. A property a device lacks is skipped without a note.
constexpr CapturedProperty kProperties[] = {
    {SPDRP_DEVICEDESC, "DeviceDesc"},   {SPDRP_HARDWAREID, "HardwareID"},
    {SPDRP_DRIVER, "Driver"},           {SPDRP_LOCATION_INFORMATION, "LocationInformation"},
    {SPDRP_BUSNUMBER, "BusNumber"},     {SPDRP_ADDRESS, "Address"},
};

std::string error_text(const char* call, unsigned long code) {
    return std::string(call) + " failed with error " + std::to_string(code);
}

// The platform's ANSI text as UTF-16; none when the conversion fails.
std::optional<std::vector<WCHAR>> wide(std::string_view text) {
    // There is room for one unit per byte plus a NUL, which is enough since an ANSI byte yields at
    // most one UTF-16 unit. Empty text returns early, because MultiByteToWideChar fails on a zero
    // length.
    std::vector<WCHAR> units(text.size() + 1, 0);
    if (text.empty()) return units;
    const int count = MultiByteToWideChar(CP_ACP, 0, text.data(), static_cast<int>(text.size()), units.data(),
                                          static_cast<int>(units.size()));
    if (count <= 0) return std::nullopt;
    // Trims to count units plus a NUL, so the result stays NUL-terminated for the W registry
    // calls.
    units.resize(static_cast<size_t>(count) + 1, 0);
    units.back() = 0;
    return units;
}

// The platform's ANSI text in UTF-8; none when the conversion fails.
std::optional<std::string> utf8(std::string_view text) {
    // Lays the wide units out as little-endian bytes, including the trailing NUL, where
    // utf16le_to_utf8 stops.
    const auto units = wide(text);
    if (!units) return std::nullopt;
    Bytes bytes;
    for (WCHAR unit : *units) {
        bytes.push_back(static_cast<uint8_t>(unit & 0xFF));
        bytes.push_back(static_cast<uint8_t>(unit >> 8));
    }
    return capture::utf16le_to_utf8(bytes);
}

std::string conversion_failure() {
    // Reads GetLastError at once, so it must be called right after the failed conversion, before
    // any other platform call.
    return error_text("MultiByteToWideChar", GetLastError());
}

// Reads a variable-sized value by `read(buffer, size, &needed)`: asks for the size, then reads.
template <typename Read>
bool read_sized(Read read, Bytes& data) {
    // The first call, with no buffer, succeeds only for an empty value, which gives empty data.
    // Otherwise the call must fail with ERROR_INSUFFICIENT_BUFFER. Any other error is left in
    // GetLastError for the caller's note. The second call reads into exactly `needed` bytes.
    DWORD needed = 0;
    if (read(nullptr, 0, &needed)) {
        data.clear();
        return true;
    }
    if (GetLastError() != ERROR_INSUFFICIENT_BUFFER) return false;
    data.assign(needed, 0);
    return read(data.data(), needed, &needed) != FALSE;
}

std::optional<std::string> instance_id(HDEVINFO set, SP_DEVINFO_DATA& devData) {
    Bytes id;
    const bool ok = read_sized([&](BYTE* buffer, DWORD size, DWORD* needed) {
        return SetupDiGetDeviceInstanceIdA(set, &devData, reinterpret_cast<PSTR>(buffer), size, needed);
    }, id);
    if (!ok) return std::nullopt;
    // The id is cut at its NUL. Bounding strnlen by id.size() keeps the read inside the buffer.
    return std::string(reinterpret_cast<const char*>(id.data()), strnlen(reinterpret_cast<const char*>(id.data()), id.size()));
}

void read_properties(HDEVINFO set, SP_DEVINFO_DATA& devData, Device& device) {
    for (const CapturedProperty& property : kProperties) {
        DWORD type = REG_NONE;
        Bytes data;
        const bool ok = read_sized([&](BYTE* buffer, DWORD size, DWORD* needed) {
            return SetupDiGetDeviceRegistryPropertyA(set, &devData, property.code, &type, buffer, size, needed);
        }, data);
        if (!ok) {
            // A device without the property says so; anything else is a failure to read it.
            const DWORD error = GetLastError();
            if (error != ERROR_INVALID_DATA) device.notes.push_back(property.name + std::string(": ") + error_text("SetupDiGetDeviceRegistryPropertyA", error));
            continue;
        }
        // utf8 is the converter, so REG_SZ and REG_MULTI_SZ texts arrive in UTF-8. A conversion
        // failure turns into a device note instead of a property.
        capture::PropertyValue value = capture::property_value(type, data, utf8);
        if (value.value) {
            device.properties[property.name] = std::move(*value.value);
        } else {
            device.notes.push_back(property.name + std::string(": left out, ") + value.note);
        }
    }
}

// What the configuration manager reports, as far as a description can hold it: disabled or not.
void read_node_state(DEVINST devInst, Device& device) {
    ULONG status = 0;
    ULONG problem = 0;
    const CONFIGRET cr = CM_Get_DevNode_Status(&status, &problem, devInst, 0);
    if (cr != CR_SUCCESS) {
        device.notes.push_back("state: CM_Get_DevNode_Status failed with CONFIGRET " + std::to_string(cr));
        return;
    }
    // A device without a problem is left as started. Only CM_PROB_DISABLED maps to the
    // description's disabled flag; any other problem code is noted.
    if (!(status & DN_HAS_PROBLEM)) return;
    if (problem == CM_PROB_DISABLED) {
        device.disabled = true;
    } else {
        device.notes.push_back("state: problem " + std::to_string(problem) + ", written as started");
    }
}

// The node it hangs from, as a root hub hangs from its xHCI function.
void read_parent(DEVINST devInst, Device& device) {
    DEVINST parent = 0;
    const CONFIGRET found = CM_Get_Parent(&parent, devInst, 0);
    if (found != CR_SUCCESS) {
        device.notes.push_back("parent: CM_Get_Parent failed with CONFIGRET " + std::to_string(found));
        return;
    }
    char id[kDeviceIdBuffer] = {};
    // Passes one less than the buffer size, so the zero-filled last byte always ends the id.
    const CONFIGRET named = CM_Get_Device_IDA(parent, id, sizeof id - 1, 0);
    if (named != CR_SUCCESS) {
        device.notes.push_back("parent: CM_Get_Device_IDA failed with CONFIGRET " + std::to_string(named));
        return;
    }
    // On a failed conversion the parent stays unset, and the failure is noted on the device.
    device.parent = utf8(id);
    if (!device.parent) device.notes.push_back("parent: " + conversion_failure());
}

std::optional<Device> read_device(HDEVINFO set, SP_DEVINFO_DATA& devData, const std::string& source,
                                  std::vector<std::string>& notes) {
    // The id comes first: a device without a usable id is dropped, with the note in the capture's
    // notes. The properties, state and parent readers only add to the device's own notes and never
    // drop it.
    const std::optional<std::string> id = instance_id(set, devData);
    if (!id) {
        notes.push_back(source + ": a device left out, " + error_text("SetupDiGetDeviceInstanceIdA", GetLastError()));
        return std::nullopt;
    }
    auto converted = utf8(*id);
    if (!converted) {
        notes.push_back(source + ": a device left out, its instance id not converted, " + conversion_failure());
        return std::nullopt;
    }
    Device device;
    device.instanceId = std::move(*converted);
    read_properties(set, devData, device);
    read_node_state(devData.DevInst, device);
    read_parent(devData.DevInst, device);
    return device;
}

// The devices of a set; null when the set cannot be had.
std::optional<std::vector<Device>> read_set(const GUID* classGuid, PCSTR enumerator, DWORD flags,
                                            const std::string& source, std::vector<std::string>& notes) {
    const winplat::unique_hdevinfo set(SetupDiGetClassDevsA(classGuid, enumerator, nullptr, flags));
    if (!set) {
        notes.push_back(source + ": " + error_text("SetupDiGetClassDevsA", GetLastError()));
        return std::nullopt;
    }
    std::vector<Device> devices;
    SP_DEVINFO_DATA devData = {};
    devData.cbSize = sizeof devData;
    DWORD index = 0;
    // devData is reused for each index. The loop ends when SetupDiEnumDeviceInfo fails.
    // ERROR_NO_MORE_ITEMS means the list is complete, and any other error means devices from
    // `index` on were never read.
    for (; SetupDiEnumDeviceInfo(set.get(), index, &devData); ++index) {
        if (auto device = read_device(set.get(), devData, source, notes)) devices.push_back(std::move(*device));
    }
    if (const DWORD error = GetLastError(); error != ERROR_NO_MORE_ITEMS) {
        notes.push_back(source + ": the devices from index " + std::to_string(index) + " on left out, " +
                        error_text("SetupDiEnumDeviceInfo", error));
    }
    return devices;
}

bool same_id(const Device& a, const Device& b) {
    return capture::same_ignoring_case(a.instanceId, b.instanceId);
}

// Adds the interface devices among the PCI functions so that both lists keep their own order,
// as each set lists devices in the tree's order, where a device comes after the one it hangs from.
void merge_interface_devices(std::vector<Device>& devices, std::vector<Device> withInterface,
                             const std::vector<Device>& hubs) {
    // `next` is where the next new device goes. After a device already in the list, it moves just
    // past that device. A new device goes no earlier than just past its parent, and each insert
    // advances it by one. For example, devices [P0, X, P1] with withInterface [X, H], H's parent
    // being X: X is found at 1, so next=2, and H goes in at 2, giving [P0, X, H, P1].
    const auto position = [&](const std::string& id) {
        return std::find_if(devices.begin(), devices.end(), [&](const Device& d) {
            return capture::same_ignoring_case(d.instanceId, id);
        });
    };
    size_t next = 0;
    for (Device& device : withInterface) {
        // A device gets the hub class text only when the hub set also lists it; any other device
        // gets the placeholder class.
        const bool hub = std::any_of(hubs.begin(), hubs.end(), [&](const Device& h) { return same_id(h, device); });
        const std::string interfaceClass = hub ? kUsbHubInterfaceText : kOtherInterfaceText;
        const auto known = position(device.instanceId);
        if (known != devices.end()) {
            known->interfaces.push_back(interfaceClass);
            next = static_cast<size_t>(known - devices.begin()) + 1;
            continue;
        }
        if (device.parent) {
            const auto parent = position(*device.parent);
            if (parent != devices.end()) next = std::max(next, static_cast<size_t>(parent - devices.begin()) + 1);
        }
        device.interfaces.push_back(interfaceClass);
        devices.insert(devices.begin() + static_cast<ptrdiff_t>(next), std::move(device));
        ++next;
    }
}

void read_idle_value(const std::string& instanceId, Capture& capture) {
    const std::string key = std::string(kEnumKey) + instanceId + kHubParameters;
    const std::string where = "registry " + key + ": ";
    const auto keyName = wide(key);
    // The value name is converted only when the key name was, so one check covers both
    // conversions.
    const auto name = keyName ? wide(kIdleValue) : std::nullopt;
    if (!name) {
        capture.notes.push_back(where + conversion_failure());
        return;
    }
    winplat::unique_hkey hKey;
    const LONG open = RegOpenKeyExW(HKEY_LOCAL_MACHINE, keyName->data(), 0, KEY_READ, hKey.put());
    // A hub without the key, or later without the value, has no idle setting. That is not a
    // failure, and nothing is written.
    if (open == ERROR_FILE_NOT_FOUND) return;
    if (open != ERROR_SUCCESS) {
        capture.notes.push_back(where + error_text("RegOpenKeyExW", static_cast<unsigned long>(open)));
        return;
    }
    DWORD type = REG_NONE;
    DWORD size = 0;
    // The first query asks only for the size, and the read runs only when it succeeds. The second
    // call updates size, and data is trimmed to what was written.
    LONG query = RegQueryValueExW(hKey.get(), name->data(), nullptr, &type, nullptr, &size);
    Bytes data(size, 0);
    if (query == ERROR_SUCCESS) query = RegQueryValueExW(hKey.get(), name->data(), nullptr, &type, data.data(), &size);
    if (query == ERROR_FILE_NOT_FOUND) return;
    if (query != ERROR_SUCCESS) {
        capture.notes.push_back(where + error_text("RegQueryValueExW", static_cast<unsigned long>(query)));
        return;
    }
    data.resize(std::min<size_t>(size, data.size()));
    // The key is stored relative to HKEY_LOCAL_MACHINE, and the data stays in UTF-16LE for
    // registry_entry to check.
    capture.registry.push_back({key, kIdleValue, type, std::move(data)});
}

void read_devices(Capture& capture) {
    // Without the PCI set there is no device list: capture.devices stays unset, and no idle values
    // are read.
    auto pci = read_set(nullptr, "PCI", DIGCF_PRESENT | DIGCF_ALLCLASSES, "devices (PCI)", capture.notes);
    if (!pci) return;
    capture.pciFunctions = pci->size();
    // velt's hub pass lists every device with an interface; the hub class alone tells the hubs.
    auto withInterface = read_set(&kUsbHubInterface, nullptr, DIGCF_PRESENT | DIGCF_ALLCLASSES | DIGCF_DEVICEINTERFACE,
                                  "devices (with an interface)", capture.notes);
    auto hubs = read_set(&kUsbHubInterface, nullptr, DIGCF_PRESENT | DIGCF_DEVICEINTERFACE, "devices (USB hubs)",
                         capture.notes);
    // If either interface set fails, devices holds the PCI functions only and hubs stays 0. Idle
    // values are still read whenever the hub set succeeded.
    if (withInterface && hubs) {
        merge_interface_devices(*pci, std::move(*withInterface), *hubs);
        capture.hubs = hubs->size();
    }
    capture.devices = std::move(pci);
    // Instance ids are ASCII, so a hub's id in UTF-8 is the id the registry key is named with.
    if (hubs) {
        for (const Device& hub : *hubs) read_idle_value(hub.instanceId, capture);
    }
}

void read_mcfg(Capture& capture) {
    // A call with no buffer returns the needed size. A size of 0 with ERROR_NOT_FOUND means there
    // is no MCFG table, which leaves mcfg unset without a note.
    const UINT size = GetSystemFirmwareTable(kAcpiProvider, kMcfgTable, nullptr, 0);
    if (size == 0) {
        const DWORD error = GetLastError();
        if (error != ERROR_NOT_FOUND) capture.notes.push_back("mcfg: " + error_text("GetSystemFirmwareTable", error));
        return;
    }
    Bytes table(size, 0);
    const UINT got = GetSystemFirmwareTable(kAcpiProvider, kMcfgTable, table.data(), size);
    // A result larger than the buffer also counts as a failure. Otherwise the table is trimmed to
    // the bytes returned.
    if (got == 0 || got > size) {
        capture.notes.push_back("mcfg: " + error_text("GetSystemFirmwareTable", GetLastError()));
        return;
    }
    table.resize(got);
    capture.mcfg = std::move(table);
}

void read_temp_path(Capture& capture) {
    char path[MAX_PATH + 1] = {};
    // GetTempPathA returns the length without the NUL, or the needed size when the buffer is too
    // small. So a length at or above the buffer size is treated as a failure.
    const DWORD length = GetTempPathA(sizeof path, path);
    if (length == 0 || length >= sizeof path) {
        capture.notes.push_back("tempPath: " + error_text("GetTempPathA", GetLastError()));
        return;
    }
    capture.tempPath = utf8(std::string_view(path, length));
    if (!capture.tempPath) capture.notes.push_back("tempPath: " + conversion_failure());
}

using EnumProcessesFn = BOOL(WINAPI*)(DWORD*, DWORD, DWORD*);
using EnumProcessModulesFn = BOOL(WINAPI*)(HANDLE, HMODULE*, DWORD, DWORD*);
using GetModuleBaseNameAFn = DWORD(WINAPI*)(HANDLE, HMODULE, LPSTR, DWORD);

template <typename Fn>
Fn look_up(HMODULE module, const char* name) {
    // Converts GetProcAddress's result to the typed pointer by way of a generic function pointer.
    // A missing export gives null, which read_processes checks.
    return reinterpret_cast<Fn>(reinterpret_cast<void (*)()>(GetProcAddress(module, name)));
}

struct ProcessStatus {
    EnumProcessesFn enumProcesses;
    EnumProcessModulesFn enumModules;
    GetModuleBaseNameAFn baseName;
};

// The ids of the running processes; a list that comes back full may have been cut, so it grows.
std::optional<std::vector<DWORD>> process_ids(const ProcessStatus& psapi) {
    // A full buffer may mean the list was cut, so only needed < bytes is taken as complete. After
    // the largest try, the function fails with ERROR_INSUFFICIENT_BUFFER set for the caller's
    // note.
    for (DWORD bytes = kProcessListStart; bytes <= kProcessListMax; bytes *= 2) {
        std::vector<DWORD> ids(bytes / sizeof(DWORD));
        DWORD needed = 0;
        if (!psapi.enumProcesses(ids.data(), bytes, &needed)) return std::nullopt;
        if (needed < bytes) {
            ids.resize(needed / sizeof(DWORD));
            return ids;
        }
    }
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return std::nullopt;
}

std::optional<std::string> module_name(const ProcessStatus& psapi, HANDLE process, HMODULE module) {
    char name[MAX_PATH] = {};
    // Zero means failure. The name is then cut at its NUL, bounded by the buffer.
    if (psapi.baseName(process, module, name, MAX_PATH) == 0) return std::nullopt;
    return std::string(name, strnlen(name, sizeof name));
}

// As velt reads a process: opened for query and reading, its first module's name.
std::optional<capture::Process> read_process(const ProcessStatus& psapi, DWORD pid) {
    // ERROR_INVALID_PARAMETER drops the process. Any other open failure keeps it as unopenable,
    // with no name. Only the first module is asked for, using a one-handle buffer.
    const winplat::unique_handle process(OpenProcess(PROCESS_QUERY_INFORMATION | PROCESS_VM_READ, FALSE, pid));
    if (!process) {
        if (GetLastError() == ERROR_INVALID_PARAMETER) return std::nullopt;  // it has ended since
        return capture::Process{pid, std::nullopt, false};
    }
    HMODULE module = nullptr;
    DWORD needed = 0;
    if (!psapi.enumModules(process.get(), &module, sizeof module, &needed)) return capture::Process{pid, std::nullopt, true};
    const auto name = module_name(psapi, process.get(), module);
    return capture::Process{pid, name ? utf8(*name) : std::nullopt, true};
}

void read_processes(Capture& capture) {
    // PSAPI is loaded at run time, and all three exports must resolve before any process is read.
    const winplat::unique_hmodule module(LoadLibraryA("PSAPI.DLL"));
    if (!module) {
        capture.notes.push_back("processes: " + error_text("LoadLibraryA(PSAPI.DLL)", GetLastError()));
        return;
    }
    const ProcessStatus psapi{look_up<EnumProcessesFn>(module.get(), "EnumProcesses"),
                              look_up<EnumProcessModulesFn>(module.get(), "EnumProcessModules"),
                              look_up<GetModuleBaseNameAFn>(module.get(), "GetModuleBaseNameA")};
    if (!psapi.enumProcesses || !psapi.enumModules || !psapi.baseName) {
        capture.notes.push_back("processes: " + error_text("GetProcAddress", GetLastError()));
        return;
    }
    const auto ids = process_ids(psapi);
    if (!ids) {
        capture.notes.push_back("processes: " + error_text("EnumProcesses", GetLastError()));
        return;
    }
    // The capture itself is no part of the machine a replay runs velt on.
    const auto selfName = module_name(psapi, GetCurrentProcess(), nullptr);
    const std::optional<std::string> self = selfName ? utf8(*selfName) : std::nullopt;
    std::vector<capture::Process> processes;
    for (DWORD pid : *ids) {
        auto process = read_process(psapi, pid);
        // Matching is by name, so every process with the same program name as the capture is left
        // out.
        if (!process || (self && process->name == self)) continue;
        processes.push_back(std::move(*process));
    }
    capture.processes = std::move(processes);
}

}  // namespace

Capture ReadMachine() {
    // Each reader only adds to capture, so this order fixes the order of the notes.
    Capture capture;
    read_temp_path(capture);
    read_processes(capture);
    read_devices(capture);
    read_mcfg(capture);
    return capture;
}

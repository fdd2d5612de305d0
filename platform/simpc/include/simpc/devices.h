// The machine's device tree, as SetupAPI and the configuration manager see it. Its running state
// starts from the description at boot: a removed device is no longer present, and a disabled one
// carries CONFIGFLAG_DISABLED in its "ConfigFlags" property, as the platform records it. A device
// described as not present is not there at all; one that was removed comes back when the tree is
// re-enumerated from its root, and at the next boot. A REG_DWORD "ConfigFlags" value in the
// device's key under SYSTEM\CurrentControlSet\Enum decides at boot whether it starts disabled.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace simpc {

// Registry data types of device properties, with the platform's numbers.
enum class PropertyType : uint32_t { text = 1, number = 4, textList = 7 };

struct DeviceProperty {
    PropertyType type;
    // As the platform delivers it: a text ends with a NUL, a list of texts with one more NUL, a
    // number is four bytes, least significant first.
    std::vector<uint8_t> data;
};

enum class DeviceState { started, disabled, removed };

// Device nodes: the root of the tree, then the described devices in description order.
using DevNode = uint32_t;
constexpr DevNode kRootDevNode = 1;
constexpr const char* kRootInstanceId = "HTREE\\ROOT\\0";

// Results of the configuration manager's operations (CONFIGRET).
constexpr uint32_t kCrSuccess = 0x00;
constexpr uint32_t kCrNoSuchDevNode = 0x0D;

// The description says that no device information set can be had.
bool device_set_fails();

// Every described device, present or not.
std::vector<DevNode> device_nodes();
bool is_device_node(DevNode node);  // the root included
// Instance ids compare without regard to case; an empty id names the root.
std::optional<DevNode> find_device(const std::string& instanceId);
std::string device_instance_id(DevNode node);
DeviceState device_state(DevNode node);
// The node it hangs from: its described `parent`, else the root; nullopt for the root.
std::optional<DevNode> device_parent(DevNode node);
// The device interface classes it exposes, GUIDs in braces.
std::vector<std::string> device_interfaces(DevNode node);
// nullopt: the description leaves the property out.
std::optional<DeviceProperty> device_property(DevNode node, const std::string& name);
// The state of the PCI function at that place (the device whose "BusNumber" and "Address"
// properties name it); nullopt when no device is described there.
std::optional<DeviceState> pci_function_state(uint32_t bus, uint32_t device, uint32_t function);
// The description lets the USB4 removal script's pnputil remove it ("removedByScript").
bool script_can_remove(DevNode node);

// The configuration manager's operations. Each records a "device" event and returns its result:
// the described disableResult or enableResult, or kCrNoSuchDevNode for a device that is gone.
uint32_t disable_device(DevNode node, uint32_t flags);
uint32_t enable_device(DevNode node, uint32_t flags);
// Re-enumerating the root brings back every removed device whose hardware is there; the event
// names them in "restored".
uint32_t reenumerate_device(DevNode node, uint32_t flags);
// Removes a present device (pnputil /remove-device); false when none has that id.
bool remove_device(const std::string& instanceId);

}  // namespace simpc

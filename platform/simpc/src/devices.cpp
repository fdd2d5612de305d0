#include "simpc/devices.h"

#include <stdexcept>

#include "internal.h"
#include "simpc/registry.h"
#include "simpc/text.h"
#include "simpc/transcript.h"

namespace simpc {
namespace {

using nlohmann::json;

constexpr DevNode kFirstDeviceNode = kRootDevNode + 1;
constexpr uint32_t kCrNotDisableable = 0x33;
constexpr const char* kConfigFlags = "ConfigFlags";
constexpr uint32_t kConfigFlagDisabled = 0x1;

constexpr const char* kEnumKey = "SYSTEM\\CurrentControlSet\\Enum\\";
constexpr uint32_t kRegDword = 4;

// A device as it now stands: a copy of the described one, whose ConfigFlags change, and whether
// it has been removed. `present` stays as described: it says whether the hardware is there, so
// that re-enumerating the tree finds a removed device again.
struct RunningDevice {
    DeviceDesc described;
    bool removed = false;
    const RunningDevice* parent = nullptr;  // described before it, so there is no circle

    // A child goes with its parent: it is gone while the parent is gone or disabled.
    bool gone() const { return removed || !described.present || (parent != nullptr && parent->down()); }
    bool disabled() const;
    bool down() const { return gone() || disabled(); }
};

struct DeviceTree {
    std::vector<RunningDevice> devices;
    bool setFails = false;  // no device information set can be had
};

// Unset while no machine is booted.
std::optional<DeviceTree>& tree_slot() {
    static std::optional<DeviceTree> tree;
    return tree;
}

std::vector<RunningDevice>& tree() {
    if (!tree_slot()) throw std::logic_error("the simulated PC is not booted: it has no device tree");
    return tree_slot()->devices;
}

// Null for the root and for a number that names no node.
RunningDevice* running(DevNode node) {
    auto& devices = tree();
    if (node < kFirstDeviceNode || node - kFirstDeviceNode >= devices.size()) return nullptr;
    return &devices[node - kFirstDeviceNode];
}

DeviceDesc* described(DevNode node) {
    RunningDevice* device = running(node);
    return device != nullptr ? &device->described : nullptr;
}

uint32_t config_flags(const DeviceDesc& device) {
    const auto it = device.properties.find(kConfigFlags);
    return it != device.properties.end() && it->is_number_integer() ? it->get<uint32_t>() : 0;
}

void set_disabled(DeviceDesc& device, bool disabled) {
    const uint32_t flags = config_flags(device);
    if (!disabled && !device.properties.contains(kConfigFlags)) return;
    device.properties[kConfigFlags] = disabled ? flags | kConfigFlagDisabled : flags & ~kConfigFlagDisabled;
}

bool RunningDevice::disabled() const {
    return (config_flags(described) & kConfigFlagDisabled) != 0;
}

// The ConfigFlags value in the device's key, where the platform keeps it; null when there is
// none that the platform would read.
const RegistryValue* kept_config_flags(const std::string& instanceId) {
    const RegistryValue* value = registry().find(kEnumKey + instanceId, kConfigFlags);
    return value != nullptr && value->type == kRegDword && value->data.size() == 4 ? value : nullptr;
}

bool disabled_in(const RegistryValue& flags) {
    return (flags.data[0] & kConfigFlagDisabled) != 0;
}

// Enabling the node clears the disabled flag in the device's key, whoever set it, as the platform
// does.
void clear_disabled_value(const std::string& instanceId) {
    const RegistryValue* value = kept_config_flags(instanceId);
    if (value == nullptr || !disabled_in(*value)) return;
    RegistryState& values = registry();
    const std::string key = kEnumKey + instanceId;
    RegistryValue cleared = *value;
    cleared.data[0] &= static_cast<uint8_t>(~kConfigFlagDisabled);
    values.set(key, kConfigFlags, std::move(cleared));
}

uint32_t record_operation(const char* op, DevNode node, uint32_t flags, uint32_t result) {
    record({{"ev", "device"}, {"op", op}, {"instanceId", device_instance_id(node)}, {"flags", flags},
            {"result", result}});
    return result;
}

void append_text(std::vector<uint8_t>& data, const std::string& text) {
    data.insert(data.end(), text.begin(), text.end());
    data.push_back(0);
}

}  // namespace

namespace internal {

void start_devices(const std::vector<DeviceDesc>& described, bool deviceSetFails) {
    DeviceTree& started = tree_slot().emplace();
    started.setFails = deviceSetFails;
    auto& devices = started.devices;
    devices.reserve(described.size());  // parents are pointed at
    for (const DeviceDesc& device : described) {
        const RunningDevice* parent = nullptr;
        if (device.parent) {
            for (const RunningDevice& earlier : devices) {
                if (same_ignoring_case(earlier.described.instanceId, *device.parent)) parent = &earlier;
            }
        }
        devices.push_back({device, false, parent});
        // A boot takes a device's disabled state from its key, as Windows does: a disable made
        // persistent there outlives a restart, whatever the hardware would say.
        if (const RegistryValue* flags = kept_config_flags(device.instanceId)) {
            set_disabled(devices.back().described, disabled_in(*flags));
        }
    }
}

void stop_devices() {
    tree_slot().reset();
}

}  // namespace internal

bool device_set_fails() {
    return tree_slot() && tree_slot()->setFails;
}

std::vector<DevNode> device_nodes() {
    std::vector<DevNode> nodes(tree().size());
    for (size_t i = 0; i < nodes.size(); ++i) nodes[i] = kFirstDeviceNode + static_cast<DevNode>(i);
    return nodes;
}

bool is_device_node(DevNode node) {
    return node == kRootDevNode || described(node) != nullptr;
}

std::optional<DevNode> find_device(const std::string& instanceId) {
    if (instanceId.empty() || same_ignoring_case(instanceId, kRootInstanceId)) return kRootDevNode;
    for (DevNode node : device_nodes()) {
        if (same_ignoring_case(described(node)->instanceId, instanceId)) return node;
    }
    return std::nullopt;
}

std::string device_instance_id(DevNode node) {
    const DeviceDesc* device = described(node);
    return device != nullptr ? device->instanceId : kRootInstanceId;
}

DeviceState device_state(DevNode node) {
    const RunningDevice* device = running(node);
    if (device == nullptr) return DeviceState::started;
    if (device->gone()) return DeviceState::removed;
    return device->disabled() ? DeviceState::disabled : DeviceState::started;
}

std::optional<DevNode> device_parent(DevNode node) {
    const RunningDevice* device = running(node);
    if (device == nullptr) return std::nullopt;
    if (device->parent == nullptr) return kRootDevNode;
    return kFirstDeviceNode + static_cast<DevNode>(device->parent - tree().data());
}

std::optional<DeviceState> pci_function_state(uint32_t bus, uint32_t device, uint32_t function) {
    auto number = [](const json& properties, const char* name) -> std::optional<uint32_t> {
        const auto it = properties.find(name);
        if (it == properties.end() || !it->is_number_unsigned()) return std::nullopt;
        return it->get<uint32_t>();
    };
    const uint32_t address = device << 16 | function;
    for (DevNode node : device_nodes()) {
        const DeviceDesc& d = *described(node);
        if (fold_case(d.instanceId).rfind("pci\\", 0) == 0 && number(d.properties, "BusNumber") == bus &&
            number(d.properties, "Address") == address)
            return device_state(node);
    }
    return std::nullopt;
}

bool script_can_remove(DevNode node) {
    const DeviceDesc* device = described(node);
    return device != nullptr && device->removedByScript;
}

std::vector<std::string> device_interfaces(DevNode node) {
    const DeviceDesc* device = described(node);
    return device != nullptr ? device->interfaces : std::vector<std::string>{};
}

std::optional<DeviceProperty> device_property(DevNode node, const std::string& name) {
    const DeviceDesc* device = described(node);
    if (device == nullptr) return std::nullopt;
    const auto it = device->properties.find(name);
    if (it == device->properties.end()) return std::nullopt;
    DeviceProperty property{PropertyType::text, {}};
    if (it->is_string()) {
        append_text(property.data, it->get<std::string>());
    } else if (it->is_array()) {
        property.type = PropertyType::textList;
        for (const json& item : *it) append_text(property.data, item.get<std::string>());
        property.data.push_back(0);
    } else {
        property.type = PropertyType::number;
        const uint32_t value = it->get<uint32_t>();
        for (int shift = 0; shift < 32; shift += 8) property.data.push_back(static_cast<uint8_t>(value >> shift));
    }
    return property;
}

uint32_t disable_device(DevNode node, uint32_t flags) {
    DeviceDesc* device = described(node);
    if (device == nullptr) return record_operation("disable", node, flags, kCrNotDisableable);
    if (running(node)->gone()) return record_operation("disable", node, flags, kCrNoSuchDevNode);
    if (device->disableResult == kCrSuccess) set_disabled(*device, true);
    return record_operation("disable", node, flags, device->disableResult);
}

uint32_t enable_device(DevNode node, uint32_t flags) {
    DeviceDesc* device = described(node);
    if (device == nullptr) return record_operation("enable", node, flags, kCrSuccess);
    if (running(node)->gone()) return record_operation("enable", node, flags, kCrNoSuchDevNode);
    if (device->enableResult == kCrSuccess) {
        set_disabled(*device, false);
        clear_disabled_value(device->instanceId);
    }
    return record_operation("enable", node, flags, device->enableResult);
}

uint32_t reenumerate_device(DevNode node, uint32_t flags) {
    if (node != kRootDevNode) {
        const bool gone = device_state(node) == DeviceState::removed;
        return record_operation("reenumerate", node, flags, gone ? kCrNoSuchDevNode : kCrSuccess);
    }
    // The whole tree is searched again: the hardware of a removed device is still there (only a
    // present one can be removed), so it comes back as it was, ConfigFlags included.
    json restored = json::array();
    for (RunningDevice& device : tree()) {
        if (!device.removed) continue;
        device.removed = false;
        restored.push_back(device.described.instanceId);
    }
    json event{{"ev", "device"}, {"op", "reenumerate"}, {"instanceId", kRootInstanceId}, {"flags", flags},
               {"result", kCrSuccess}};
    if (!restored.empty()) event["restored"] = std::move(restored);
    record(std::move(event));
    return kCrSuccess;
}

bool remove_device(const std::string& instanceId) {
    const std::optional<DevNode> node = find_device(instanceId);
    RunningDevice* device = node ? running(*node) : nullptr;
    if (device == nullptr || device->gone()) return false;
    device->removed = true;
    record_operation("remove", *node, 0, kCrSuccess);
    return true;
}

}  // namespace simpc

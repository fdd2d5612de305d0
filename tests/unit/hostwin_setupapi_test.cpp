// SetupAPI and the configuration manager of the host platform over the simulated device tree.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "simpc/devices.h"
#include "simpc/registry.h"
#include "simpc/simpc.h"
#include "simpc/transcript.h"
#include "unit/machine_fixture.h"
#include "winplat.h"

namespace {

using nlohmann::json;

// The interface class the hub devices below expose, as text; kHubInterfaceGuid holds the same
// value as a GUID structure, so sets asked for by GUID can be compared with the string form in the
// description.
constexpr char kHubInterface[] = "{F18A0E88-C30C-11D0-8815-00A0C906BED8}";
constexpr GUID kHubInterfaceGuid = {0xF18A0E88, 0xC30C, 0x11D0, {0x88, 0x15, 0x00, 0xA0, 0xC9, 0x06, 0xBE, 0xD8}};
// Two PCI functions that share the parent part of their instance ids; later tests find them by
// these ids, so these strings must match the description byte for byte.
constexpr char kBridge[] = "PCI\\VEN_1E7C&DEV_6D41&SUBSYS_00011E7C&REV_01\\4&2B5C0F3&0&0008";
constexpr char kRouter[] = "PCI\\VEN_1E7C&DEV_6D43&SUBSYS_00011E7C&REV_01\\4&2B5C0F3&0&0108";
// kHub and kOtherHub differ only in their last instance digit, so the interface query below
// returns both, in the order they are described.
constexpr char kHub[] = "USB\\ROOT_HUB30\\5&2A9F6C1&0&0";
constexpr char kOtherHub[] = "USB\\ROOT_HUB30\\5&2A9F6C1&0&1";

// Seven devices: two present PCI functions, one PCI function described as not present, three hubs
// of which one is not present, and one USB device with a different interface class. disableResult
// and enableResult set what CM_Disable_DevNode and CM_Enable_DevNode return for that node; the
// router's 0x17 is returned as the enable result.
const json kDevices = json::array({
    {{"instanceId", kBridge},
     {"properties",
      {{"DeviceDesc", "Norvane PCI Upstream Port"},
       {"HardwareID", json::array({"PCI\\VEN_1E7C&DEV_6D41&REV_01", "PCI\\VEN_1E7C&DEV_6D41"})},
       {"BusNumber", 5},
       {"Address", 0x00030001}}},
     {"disableResult", 0}},
    {{"instanceId", kRouter}, {"properties", {{"DeviceDesc", "Norvane USB4 Host Router"}}}, {"enableResult", 0x17}},
    {{"instanceId", "PCI\\VEN_8086&DEV_A352\\3&11583659&0&B8"}, {"present", false}},
    {{"instanceId", kHub}, {"interfaces", json::array({kHubInterface})}},
    // The class compares as text without regard to case; a hub that is not present is left out.
    {{"instanceId", kOtherHub}, {"interfaces", json::array({"{f18a0e88-c30c-11d0-8815-00a0c906bed8}"})}},
    {{"instanceId", "USB\\ROOT_HUB30\\GONE"}, {"interfaces", json::array({kHubInterface})}, {"present", false}},
    {{"instanceId", "USB\\VID_1234&PID_0001\\1"},
     {"interfaces", json::array({"{A5DCBF10-6530-11D2-901F-00C04FB951ED}"})}},
});

// Boots a machine from kDevices before each test and adds helpers that build and read device
// information sets.
class SetupApi : public MachineTest {
protected:
    // Each test starts on a freshly booted machine, so removals, disables and events from one test
    // never carry into the next.
    void SetUp() override { boot(json{{"devices", kDevices}}.dump()); }

    // Instance ids of the set's members, in enumeration order; the set is destroyed.
    static std::vector<std::string> Members(HDEVINFO set) {
        // Because the set is destroyed here, a handle passed to Members must not be used
        // afterwards.
        std::vector<std::string> ids;
        SP_DEVINFO_DATA data = {};
        data.cbSize = sizeof data;
        // Enumeration stops at the first index the API refuses, so a gap or an early error would
        // end the list silently; the error check after the loop tells that apart from a normal
        // end.
        for (DWORD i = 0; SetupDiEnumDeviceInfo(set, i, &data); ++i) {
            // 512 bytes fits every instance id described here; a longer id would fail the size
            // check and be pushed as whatever the buffer held.
            char id[512];
            EXPECT_TRUE(SetupDiGetDeviceInstanceIdA(set, &data, id, sizeof id, nullptr));
            ids.push_back(id);
        }
        // The end of a set is reported as ERROR_NO_MORE_ITEMS; any other error means enumeration
        // stopped early.
        EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_NO_MORE_ITEMS));
        EXPECT_TRUE(SetupDiDestroyDeviceInfoList(set));
        return ids;
    }

    static HDEVINFO PresentPci() {
        // A null class GUID with DIGCF_ALLCLASSES selects by enumerator alone; DIGCF_PRESENT
        // leaves out devices described as not present, so this set holds the bridge and the
        // router.
        return SetupDiGetClassDevsA(nullptr, "PCI", nullptr, DIGCF_PRESENT | DIGCF_ALLCLASSES);
    }

    // Uses EXPECT rather than ASSERT so it can return a value; on an empty set the caller gets the
    // zeroed structure with only cbSize set.
    static SP_DEVINFO_DATA First(HDEVINFO set) {
        SP_DEVINFO_DATA data = {};
        data.cbSize = sizeof data;
        EXPECT_TRUE(SetupDiEnumDeviceInfo(set, 0, &data));
        return data;
    }
};

TEST_F(SetupApi, SetsSelectByEnumeratorPresenceAndInterfaceClass) {
    EXPECT_EQ(Members(PresentPci()), (std::vector<std::string>{kBridge, kRouter}));
    // The enumerator name matches without regard to case, and without DIGCF_PRESENT the
    // not-present PCI function is counted too: 2 present plus 1 absent gives 3.
    EXPECT_EQ(Members(SetupDiGetClassDevsA(nullptr, "pci", nullptr, DIGCF_ALLCLASSES)).size(), 3u);
    // Only hubs exposing the given interface and present: the GONE hub is dropped, and kOtherHub
    // matches even though its GUID text is lowercase.
    EXPECT_EQ(Members(SetupDiGetClassDevsA(&kHubInterfaceGuid, nullptr, nullptr,
                                           DIGCF_PRESENT | DIGCF_DEVICEINTERFACE)),
              (std::vector<std::string>{kHub, kOtherHub}));
    // All interface classes: the devices that expose any interface.
    EXPECT_EQ(Members(SetupDiGetClassDevsA(&kHubInterfaceGuid, nullptr, nullptr,
                                           DIGCF_PRESENT | DIGCF_ALLCLASSES | DIGCF_DEVICEINTERFACE)),
              (std::vector<std::string>{kHub, kOtherHub, "USB\\VID_1234&PID_0001\\1"}));
}

TEST_F(SetupApi, RemovedDeviceLeavesPresentSets) {
    // The first removal succeeds; the second returns false because the node is already removed,
    // and it must not add a second event.
    EXPECT_TRUE(simpc::remove_device(kRouter));
    EXPECT_FALSE(simpc::remove_device(kRouter));
    EXPECT_EQ(Members(PresentPci()), std::vector<std::string>{kBridge});
    // Only one removal event was logged, which shows the failed second call recorded nothing.
    const auto removals = simpc::events("device");
    ASSERT_EQ(removals.size(), 1u);
    EXPECT_EQ(removals[0]["op"], "remove");
    EXPECT_EQ(removals[0]["instanceId"], kRouter);
}

TEST_F(SetupApi, PropertiesCarryThePlatformsTypesAndBufferRules) {
    HDEVINFO set = PresentPci();
    SP_DEVINFO_DATA data = First(set);
    BYTE buffer[64];
    DWORD type = 0;
    DWORD required = 0;

    // A 10-byte buffer cannot hold the list, so the call fails and still writes the needed size
    // into required.
    EXPECT_FALSE(SetupDiGetDeviceRegistryPropertyA(set, &data, SPDRP_HARDWAREID, &type, buffer, 10, &required));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INSUFFICIENT_BUFFER));
    // A multi-string is each id with its own null plus one closing null: 28 + 1 + 21 + 1 + 1 = 52
    // bytes, which fits in the 64-byte buffer.
    const std::string list =
        std::string("PCI\\VEN_1E7C&DEV_6D41&REV_01") + '\0' + "PCI\\VEN_1E7C&DEV_6D41" + '\0' + '\0';
    EXPECT_EQ(required, list.size());
    // Passing null for the required size is allowed when the buffer is large enough.
    ASSERT_TRUE(SetupDiGetDeviceRegistryPropertyA(set, &data, SPDRP_HARDWAREID, &type, buffer, sizeof buffer, nullptr));
    EXPECT_EQ(type, static_cast<DWORD>(REG_MULTI_SZ));
    EXPECT_EQ(std::string(reinterpret_cast<char*>(buffer), list.size()), list);

    ASSERT_TRUE(
        SetupDiGetDeviceRegistryPropertyA(set, &data, SPDRP_DEVICEDESC, &type, buffer, sizeof buffer, &required));
    EXPECT_EQ(type, static_cast<DWORD>(REG_SZ));
    // For a REG_SZ value the size counts the terminating null, so the 25-character description
    // needs 26 bytes.
    EXPECT_EQ(required, sizeof "Norvane PCI Upstream Port");

    DWORD address = 0;
    // A DWORD property is read straight into a DWORD variable; the buffer size passed is exactly 4
    // bytes.
    ASSERT_TRUE(SetupDiGetDeviceRegistryPropertyA(set, &data, SPDRP_ADDRESS, &type, reinterpret_cast<BYTE*>(&address),
                                                  sizeof address, nullptr));
    EXPECT_EQ(type, static_cast<DWORD>(REG_DWORD));
    EXPECT_EQ(address, 0x00030001u);

    // The bridge has no driver property in its description, so the read fails with
    // ERROR_INVALID_DATA rather than returning an empty value.
    EXPECT_FALSE(SetupDiGetDeviceRegistryPropertyA(set, &data, SPDRP_DRIVER, &type, buffer, sizeof buffer, nullptr));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_DATA));
    // The set is destroyed directly here because Members was not used to read it.
    SetupDiDestroyDeviceInfoList(set);
}

TEST_F(SetupApi, InstanceIdAndListDetailFollowTheSizeRules) {
    HDEVINFO set = PresentPci();
    SP_DEVINFO_DATA data = First(set);
    char id[8];
    DWORD required = 0;
    // Eight bytes cannot hold the bridge's id; required is set to the length including the null,
    // which equals sizeof kBridge.
    EXPECT_FALSE(SetupDiGetDeviceInstanceIdA(set, &data, id, sizeof id, &required));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INSUFFICIENT_BUFFER));
    EXPECT_EQ(required, sizeof kBridge);

    SP_DEVINFO_LIST_DETAIL_DATA_A detail = {};
    // A cbSize other than the structure's own size is refused before any field is written.
    detail.cbSize = 32;
    EXPECT_FALSE(SetupDiGetDeviceInfoListDetailA(set, &detail));
    detail.cbSize = sizeof detail;
    // A non-null handle is planted so the test can see that the call overwrites it with null for a
    // set on the local machine.
    detail.RemoteMachineHandle = &detail;
    EXPECT_TRUE(SetupDiGetDeviceInfoListDetailA(set, &detail));
    EXPECT_EQ(detail.RemoteMachineHandle, nullptr);

    // An SP_DEVINFO_DATA whose cbSize is not its true size is refused, even at a valid index.
    data.cbSize = 28;
    EXPECT_FALSE(SetupDiEnumDeviceInfo(set, 0, &data));
    EXPECT_TRUE(SetupDiDestroyDeviceInfoList(set));
    // After the first destroy the handle is no longer valid, so a second destroy fails with
    // ERROR_INVALID_HANDLE.
    EXPECT_FALSE(SetupDiDestroyDeviceInfoList(set));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
}

TEST_F(SetupApi, DescriptionCanMakeTheSetUnavailable) {
    // Booting again replaces the machine built in SetUp; with deviceSetFails every set request
    // fails.
    boot(R"({"deviceSetFails": true})");
    EXPECT_EQ(PresentPci(), INVALID_HANDLE_VALUE);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ACCESS_DENIED));
}

TEST_F(SetupApi, DeviceIdOfANodeCutToTheBuffer) {
    HDEVINFO set = PresentPci();
    // DevInst is copied out before the set is destroyed; the node number stays usable on its own
    // after the set is gone.
    const SP_DEVINFO_DATA data = First(set);
    SetupDiDestroyDeviceInfoList(set);
    char id[512];
    EXPECT_EQ(CM_Get_Device_IDA(data.DevInst, id, sizeof id, 0), static_cast<CONFIGRET>(CR_SUCCESS));
    EXPECT_STREQ(id, kBridge);
    // The buffer is filled with 'x' so the test can see how many bytes are written when the buffer
    // is too short.
    char small[9] = "xxxxxxxx";
    // With room for 4 bytes only the first 4 characters, "PCI\", are copied, with no terminating
    // null; the fifth 'x' onward is left as it was, which gives "PCI\xxxx".
    EXPECT_EQ(CM_Get_Device_IDA(data.DevInst, small, 4, 0), static_cast<CONFIGRET>(CR_BUFFER_SMALL));
    EXPECT_STREQ(small, "PCI\\xxxx");
    // Node number 0 is rejected as an invalid devnode, not as a missing one.
    EXPECT_EQ(CM_Get_Device_IDA(0, id, sizeof id, 0), static_cast<CONFIGRET>(CR_INVALID_DEVNODE));
}

TEST_F(SetupApi, DisableEnableAndReenumerateAreRecorded) {
    // Locating with a null id returns the root of the tree, which is how root is found below.
    const auto locate = [](const char* id) {
        DEVINST node = 0;
        EXPECT_EQ(CM_Locate_DevNodeA(&node, const_cast<char*>(id), CM_LOCATE_DEVNODE_NORMAL),
                  static_cast<CONFIGRET>(CR_SUCCESS));
        return node;
    };
    const DEVINST bridge = locate(kBridge);
    const DEVINST router = locate(kRouter);
    const DEVINST root = locate(nullptr);

    // CM_DISABLE_UI_NOT_OK is kept in the event log as the numeric flag value 4, as the expected
    // list shows.
    EXPECT_EQ(CM_Disable_DevNode(bridge, CM_DISABLE_UI_NOT_OK), static_cast<CONFIGRET>(CR_SUCCESS));
    EXPECT_EQ(simpc::device_state(bridge), simpc::DeviceState::disabled);
    EXPECT_EQ(CM_Enable_DevNode(bridge, 0), static_cast<CONFIGRET>(CR_SUCCESS));
    EXPECT_EQ(simpc::device_state(bridge), simpc::DeviceState::started);
    // A described failure leaves the device as it was.
    EXPECT_EQ(CM_Disable_DevNode(router, 0), static_cast<CONFIGRET>(CR_SUCCESS));
    // The described enableResult 0x17 is returned unchanged, and the node stays disabled because
    // the enable failed.
    EXPECT_EQ(CM_Enable_DevNode(router, 0), 0x17u);
    EXPECT_EQ(simpc::device_state(router), simpc::DeviceState::disabled);
    // Re-enumerating the root is logged under the root's instance id, HTREE\ROOT\0.
    EXPECT_EQ(CM_Reenumerate_DevNode(root, 0), static_cast<CONFIGRET>(CR_SUCCESS));

    std::vector<std::string> seen;
    // Each event is flattened to "op id flags result" so the whole log can be compared in order;
    // 0x17 appears as its decimal 23.
    for (const json& event : simpc::events("device")) {
        seen.push_back(event["op"].get<std::string>() + " " + event["instanceId"].get<std::string>() + " " +
                       std::to_string(event["flags"].get<int>()) + " " + std::to_string(event["result"].get<int>()));
    }
    EXPECT_EQ(seen, (std::vector<std::string>{
                        "disable " + std::string(kBridge) + " 4 0",
                        "enable " + std::string(kBridge) + " 0 0",
                        "disable " + std::string(kRouter) + " 0 0",
                        "enable " + std::string(kRouter) + " 0 23",
                        "reenumerate HTREE\\ROOT\\0 0 0",
                    }));
}

// A device taken out by pnputil answers as gone until the tree is searched again from its root;
// hardware that the description leaves out never comes.
TEST_F(SetupApi, ReenumeratingTheRootBringsRemovedDevicesBackAsTheyWere) {
    DEVINST router = 0, root = 0;
    ASSERT_EQ(CM_Locate_DevNodeA(&router, const_cast<char*>(kRouter), 0), static_cast<CONFIGRET>(CR_SUCCESS));
    ASSERT_EQ(CM_Locate_DevNodeA(&root, nullptr, 0), static_cast<CONFIGRET>(CR_SUCCESS));
    // The router is disabled before removal so that the test can check later that re-enumeration
    // brings back its disabled state.
    ASSERT_EQ(CM_Disable_DevNode(router, 0), static_cast<CONFIGRET>(CR_SUCCESS));
    ASSERT_TRUE(simpc::remove_device(kRouter));

    DEVINST again = 0;
    // Once removed, the node cannot be located and every operation on its old number answers
    // CR_NO_SUCH_DEVNODE.
    EXPECT_EQ(CM_Locate_DevNodeA(&again, const_cast<char*>(kRouter), 0), static_cast<CONFIGRET>(CR_NO_SUCH_DEVNODE));
    EXPECT_EQ(CM_Disable_DevNode(router, 0), static_cast<CONFIGRET>(CR_NO_SUCH_DEVNODE));
    EXPECT_EQ(CM_Enable_DevNode(router, 0), static_cast<CONFIGRET>(CR_NO_SUCH_DEVNODE));
    EXPECT_EQ(CM_Reenumerate_DevNode(router, 0), static_cast<CONFIGRET>(CR_NO_SUCH_DEVNODE));
    EXPECT_EQ(Members(PresentPci()), std::vector<std::string>{kBridge});

    // Re-enumerating from the root brings back nodes removed since the previous re-enumeration.
    EXPECT_EQ(CM_Reenumerate_DevNode(root, CM_REENUMERATE_NORMAL), static_cast<CONFIGRET>(CR_SUCCESS));
    EXPECT_EQ(Members(PresentPci()), (std::vector<std::string>{kBridge, kRouter}));
    EXPECT_EQ(CM_Locate_DevNodeA(&again, const_cast<char*>(kRouter), 0), static_cast<CONFIGRET>(CR_SUCCESS));
    // The restored device keeps the same node number it had before removal, so handles taken
    // earlier stay valid.
    EXPECT_EQ(again, router);
    EXPECT_EQ(simpc::device_state(router), simpc::DeviceState::disabled) << "its ConfigFlags as they were";
    // The re-enumeration event lists the instance ids it brought back under "restored".
    EXPECT_EQ(simpc::events("device").back()["restored"], json::array({kRouter}));
    // remove_device returns false for a device the description marks as not present, because there
    // is nothing in the tree to take out.
    EXPECT_FALSE(simpc::remove_device("PCI\\VEN_8086&DEV_A352\\3&11583659&0&B8")) << "described as not present";

    // Nothing was removed since: the next re-enumeration restores nothing.
    EXPECT_EQ(CM_Reenumerate_DevNode(root, 0), static_cast<CONFIGRET>(CR_SUCCESS));
    // With nothing removed since the last re-enumeration, the event has no "restored" key at all,
    // not an empty array.
    EXPECT_FALSE(simpc::events("device").back().contains("restored"));
}

TEST_F(SetupApi, LocatingAGoneDeviceFails) {
    // node starts nonzero so the test can see that a failed locate sets it to 0.
    DEVINST node = 7;
    EXPECT_EQ(CM_Locate_DevNodeA(&node, const_cast<char*>("PCI\\VEN_8086&DEV_A352\\3&11583659&0&B8"),
                                 CM_LOCATE_DEVNODE_NORMAL),
              static_cast<CONFIGRET>(CR_NO_SUCH_DEVNODE));
    EXPECT_EQ(node, 0u);
    // An id that no device in the description uses fails the same way as a device described as not
    // present.
    EXPECT_EQ(CM_Locate_DevNodeA(&node, const_cast<char*>("PCI\\NOT\\THERE"), CM_LOCATE_DEVNODE_NORMAL),
              static_cast<CONFIGRET>(CR_NO_SUCH_DEVNODE));
}

}  // namespace

// A controller's xHCI function with its root hub below it, and its upstream port described
// disabled, with the flag in its key as the platform keeps it.
constexpr char kXhci[] = "PCI\\VEN_1E7C&DEV_6D46&SUBSYS_00011E7C&REV_01\\4&2B5C0F3&0&0208";
// Registry key of the bridge under the Enum tree; the path after Enum is the bridge's instance id.
constexpr char kBridgeKey[] = "SYSTEM\\CurrentControlSet\\Enum\\PCI\\VEN_1E7C&DEV_6D41&SUBSYS_00011E7C&REV_01\\4&2B5C0F3&0&0008";
constexpr char kRouterKey[] = "SYSTEM\\CurrentControlSet\\Enum\\PCI\\VEN_1E7C&DEV_6D43&SUBSYS_00011E7C&REV_01\\4&2B5C0F3&0&0108";

// A second fixture with its own machine: an xHCI function as the parent of the root hub, and two
// PCI functions whose ConfigFlags are set both as properties and as registry values.
class DeviceTree : public SetupApi {
protected:
    void SetUp() override {
        // The registry value for the bridge is 0x401, so the tests can check that enabling clears
        // only bit 0 and leaves the 0x400 bit set.
        const json machine = {
            {"devices", json::array({
                            {{"instanceId", kBridge}, {"properties", {{"ConfigFlags", 1}}}},
                            {{"instanceId", kXhci}, {"removedByScript", true}},
                            {{"instanceId", kHub}, {"parent", kXhci}, {"interfaces", json::array({kHubInterface})}},
                            {{"instanceId", kRouter}, {"properties", {{"ConfigFlags", 1}}}, {"enableResult", 0x17}},
                        })},
            {"registry", json::array({{{"key", kBridgeKey}, {"name", "ConfigFlags"}, {"type", "REG_DWORD"},
                                       {"data", 0x401}},
                                      {{"key", kRouterKey}, {"name", "ConfigFlags"}, {"type", "REG_DWORD"},
                                       {"data", 1}}})}};
        boot(machine.dump());
    }

    static std::vector<std::string> Hubs() {
        // Present devices exposing the hub interface, as instance ids; the set is destroyed by
        // Members.
        return Members(SetupDiGetClassDevsA(&kHubInterfaceGuid, nullptr, nullptr, DIGCF_PRESENT | DIGCF_DEVICEINTERFACE));
    }
    // Dereferences find_device's result without a check, so it may only be called with an id the
    // description contains; a removed device still yields its node number.
    static DEVINST Node(const char* id) { return *simpc::find_device(id); }
    static uint32_t Flags(const char* key) {
        const simpc::RegistryValue* value = simpc::registry().find(key, "ConfigFlags");
        // Rebuilds the value from its first two bytes, low byte first: bytes 0x01 and 0x04 give
        // 0x401. A missing value reads as 0xFFFFFFFF so that it cannot be mistaken for a cleared
        // flag.
        return value == nullptr ? 0xFFFFFFFF : value->data[0] | value->data[1] << 8;
    }
};

// A root hub hangs from its xHCI function: it goes when the function is removed or disabled, and
// comes back with it.
TEST_F(DeviceTree, RootHubGoesWithItsFunction) {
    ASSERT_EQ(Hubs(), std::vector<std::string>{kHub});
    // Removing the parent function takes its root hub out of the tree as well, so the hub is gone
    // from the interface set.
    ASSERT_TRUE(simpc::remove_device(kXhci));
    EXPECT_EQ(Hubs(), std::vector<std::string>{});
    DEVINST hub = 0;
    EXPECT_EQ(CM_Locate_DevNodeA(&hub, const_cast<char*>(kHub), 0), static_cast<CONFIGRET>(CR_NO_SUCH_DEVNODE));
    // The hub went with its parent, so removing it again returns false.
    EXPECT_FALSE(simpc::remove_device(kHub)) << "gone already";

    DEVINST root = 0;
    ASSERT_EQ(CM_Locate_DevNodeA(&root, nullptr, 0), static_cast<CONFIGRET>(CR_SUCCESS));
    // Re-enumerating from the root brings the function and its hub back together.
    ASSERT_EQ(CM_Reenumerate_DevNode(root, 0), static_cast<CONFIGRET>(CR_SUCCESS));
    EXPECT_EQ(Hubs(), std::vector<std::string>{kHub});

    // Disabling the parent also hides the hub from present-device sets, and enabling the parent
    // shows it again.
    ASSERT_EQ(CM_Disable_DevNode(Node(kXhci), 0), static_cast<CONFIGRET>(CR_SUCCESS));
    EXPECT_EQ(Hubs(), std::vector<std::string>{});
    ASSERT_EQ(CM_Enable_DevNode(Node(kXhci), 0), static_cast<CONFIGRET>(CR_SUCCESS));
    EXPECT_EQ(Hubs(), std::vector<std::string>{kHub});
}

// The parent a capture reads: the described one, else the root; none for the root or a gone node.
TEST_F(DeviceTree, ParentIsTheDescribedOneOrTheRoot) {
    DEVINST root = 0;
    ASSERT_EQ(CM_Locate_DevNodeA(&root, nullptr, 0), static_cast<CONFIGRET>(CR_SUCCESS));
    // parent starts nonzero; the call for the root below sets it to 0 when there is no parent.
    DEVINST parent = 7;
    EXPECT_EQ(CM_Get_Parent(&parent, Node(kHub), 0), static_cast<CONFIGRET>(CR_SUCCESS));
    EXPECT_EQ(parent, Node(kXhci));
    // The xHCI function has no described parent, so its parent is the root.
    EXPECT_EQ(CM_Get_Parent(&parent, Node(kXhci), 0), static_cast<CONFIGRET>(CR_SUCCESS));
    EXPECT_EQ(parent, root);
    EXPECT_EQ(CM_Get_Parent(&parent, root, 0), static_cast<CONFIGRET>(CR_NO_SUCH_DEVNODE));
    EXPECT_EQ(parent, 0u);
    // Any nonzero flag is refused with CR_INVALID_FLAG.
    EXPECT_EQ(CM_Get_Parent(&parent, Node(kHub), 1), static_cast<CONFIGRET>(CR_INVALID_FLAG));
    EXPECT_EQ(CM_Get_Parent(&parent, 0, 0), static_cast<CONFIGRET>(CR_INVALID_DEVNODE));
    EXPECT_EQ(CM_Get_Parent(nullptr, Node(kHub), 0), static_cast<CONFIGRET>(CR_INVALID_POINTER));
    ASSERT_TRUE(simpc::remove_device(kXhci));
    // Removing the xHCI function also removes the hub, so asking for the removed hub's parent
    // answers CR_NO_SUCH_DEVNODE.
    EXPECT_EQ(CM_Get_Parent(&parent, Node(kHub), 0), static_cast<CONFIGRET>(CR_NO_SUCH_DEVNODE));
}

// Enabling a node clears the disabled flag in its key, and only that flag; a failed enable leaves it.
TEST_F(DeviceTree, EnablingClearsTheDisabledFlagOfTheKey) {
    // The described enable failure 0x17 is returned, and the router's registry flag stays 1
    // because a failed enable writes nothing.
    EXPECT_EQ(CM_Enable_DevNode(Node(kRouter), 0), static_cast<CONFIGRET>(0x17));
    EXPECT_EQ(Flags(kRouterKey), 1u);
    EXPECT_EQ(CM_Enable_DevNode(Node(kBridge), 0), static_cast<CONFIGRET>(CR_SUCCESS));
    // Only bit 0 is cleared: 0x401 becomes 0x400.
    EXPECT_EQ(Flags(kBridgeKey), 0x400u);
    EXPECT_EQ(simpc::device_state(Node(kBridge)), simpc::DeviceState::started);
}

TEST_F(MachineTest, ADeviceParentMustBeDescribedBeforeItsChild) {
    // The hub names kXhci as its parent, but kXhci comes second in the array, so the description
    // must be rejected.
    const json machine = {{"devices", json::array({{{"instanceId", kHub}, {"parent", kXhci}},
                                                   {{"instanceId", kXhci}}})}};
    try {
        boot(machine.dump());
        // Reached only if boot accepts the description; the test fails here rather than passing
        // quietly.
        ADD_FAILURE() << "a parent described after its child was taken";
    } catch (const simpc::DescriptionError& e) {
        // The message names the index of the offending entry, devices[0], and its parent field.
        EXPECT_NE(std::string(e.what()).find("devices[0].parent: no device of that instance id is described before it"),
                  std::string::npos)
            << e.what();
    }
}

namespace {

// A node's status follows its state: started, disabled (with the problem that says so), removed.
TEST_F(SetupApi, DevNodeStatusFollowsTheDeviceState) {
    DEVINST node = 0;
    ASSERT_EQ(CM_Locate_DevNodeA(&node, const_cast<char*>(kBridge), CM_LOCATE_DEVNODE_NORMAL),
              static_cast<CONFIGRET>(CR_SUCCESS));
    // Wraps the status call for the one bridge node so each state below can be read the same way.
    const auto status = [node](ULONG& flags, ULONG& problem) { return CM_Get_DevNode_Status(&flags, &problem, node, 0); };
    ULONG flags = 0;
    // problem starts at 99 so the test can see that a started node's problem is set to 0.
    ULONG problem = 99;
    ASSERT_EQ(status(flags, problem), static_cast<CONFIGRET>(CR_SUCCESS));
    EXPECT_EQ(flags, static_cast<ULONG>(DN_DRIVER_LOADED | DN_STARTED | DN_DISABLEABLE));
    EXPECT_EQ(problem, 0u);

    ASSERT_EQ(CM_Disable_DevNode(node, 0), static_cast<CONFIGRET>(CR_SUCCESS));
    ASSERT_EQ(status(flags, problem), static_cast<CONFIGRET>(CR_SUCCESS));
    // A disabled node loses the loaded and started flags, keeps DN_DISABLEABLE, and reports
    // CM_PROB_DISABLED as its problem.
    EXPECT_EQ(flags, static_cast<ULONG>(DN_HAS_PROBLEM | DN_DISABLEABLE));
    EXPECT_EQ(problem, static_cast<ULONG>(CM_PROB_DISABLED));

    ASSERT_TRUE(simpc::remove_device(kBridge));
    // A removed node answers CR_NO_SUCH_DEVNODE; the checks after it cover node 0, a null flags
    // pointer and a nonzero flag.
    EXPECT_EQ(status(flags, problem), static_cast<CONFIGRET>(CR_NO_SUCH_DEVNODE));
    EXPECT_EQ(CM_Get_DevNode_Status(&flags, &problem, 0, 0), static_cast<CONFIGRET>(CR_INVALID_DEVNODE));
    EXPECT_EQ(CM_Get_DevNode_Status(nullptr, &problem, node, 0), static_cast<CONFIGRET>(CR_INVALID_POINTER));
    EXPECT_EQ(CM_Get_DevNode_Status(&flags, &problem, node, 1), static_cast<CONFIGRET>(CR_INVALID_FLAG));
}

}  // namespace

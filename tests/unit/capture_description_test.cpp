// The capture's writer against the simulated PC's reader: whatever a machine gives the capture, the
// description it writes is taken, or refused in one line naming the field.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Description.h"
#include "simpc/machine.h"

namespace {

using capture::Bytes;
using capture::Capture;
using capture::Device;

std::optional<std::string> same_bytes(std::string_view text) {
    return std::string(text);
}

std::optional<std::string> refused(std::string_view) {
    return std::nullopt;
}

Bytes bytes_of(const std::string& text) {
    return Bytes(text.begin(), text.end());
}

Bytes utf16(const std::u16string& text) {
    Bytes data;
    for (char16_t unit : text) {
        data.push_back(static_cast<uint8_t>(unit & 0xFF));
        data.push_back(static_cast<uint8_t>(unit >> 8));
    }
    return data;
}

simpc::Machine replayed(const Capture& capture) {
    return simpc::parse_machine(capture::description_text(capture), "capture.json");
}

Device device_with(const std::string& id, uint32_t type, const Bytes& data,
                   const capture::AnsiToUtf8& toUtf8 = same_bytes) {
    Device device;
    device.instanceId = id;
    const capture::PropertyValue value = capture::property_value(type, data, toUtf8);
    if (value.value) device.properties["DeviceDesc"] = *value.value;
    if (!value.note.empty()) device.notes.push_back("DeviceDesc: " + value.note);
    return device;
}

TEST(CaptureDescription, PropertiesOfEveryTypeAndShape) {
    struct Case {
        uint32_t type;
        std::string data;
        const char* value;  // the description's value as JSON; null: left out
        capture::AnsiToUtf8 toUtf8 = same_bytes;
    };
    const Case cases[] = {
        {capture::kRegSz, std::string("Norvane\0junk", 12), R"("Norvane")"},
        {capture::kRegSz, "unterminated", R"("unterminated")"},
        {capture::kRegSz, "", R"("")"},
        {capture::kRegMultiSz, std::string("A\0B\0\0", 5), R"(["A","B"])"},
        {capture::kRegMultiSz, std::string("A\0B", 3), R"(["A","B"])"},
        {capture::kRegMultiSz, std::string("\0\0", 2), "[]"},
        {capture::kRegDword, std::string("\x00\x00\x05\x00", 4), "327680"},
        {capture::kRegDword, std::string("\xFF\xFF\xFF\xFF", 4), "4294967295"},
        {capture::kRegDword, std::string("\x01\x00", 2), nullptr},
        {capture::kRegBinary, "\x01\x02", nullptr},
        {2 /* REG_EXPAND_SZ */, "%SystemRoot%", nullptr},
        {11 /* REG_QWORD */, std::string(8, '\0'), nullptr},
        // Texts the platform could not convert.
        {capture::kRegSz, "Norvane", nullptr, refused},
        {capture::kRegMultiSz, std::string("A\0B\0\0", 5), nullptr, refused},
    };
    for (const Case& c : cases) {
        const Device device = device_with("PCI\\VEN_1E7C&DEV_6D41\\1", c.type, bytes_of(c.data), c.toUtf8);
        Capture capture;
        capture.devices = std::vector<Device>{device};
        const simpc::Machine machine = replayed(capture);
        ASSERT_EQ(machine.devices.size(), 1u);
        const auto& properties = machine.devices[0].properties;
        if (c.value == nullptr) {
            EXPECT_FALSE(properties.contains("DeviceDesc")) << c.type;
            EXPECT_NE(capture::description(capture)["devices"][0]["comment"].get<std::string>().find("DeviceDesc"),
                      std::string::npos);
        } else {
            EXPECT_EQ(properties["DeviceDesc"], nlohmann::json::parse(c.value)) << c.type << " " << c.value;
        }
    }
}

TEST(CaptureDescription, ThousandsOfFunctionsLongIdsAndOddBytes) {
    Capture capture;
    capture.devices.emplace();
    for (int i = 0; i < 3000; ++i) {
        capture.devices->push_back(
            device_with("PCI\\VEN_8086&DEV_" + std::to_string(i) + "\\" + std::to_string(i), capture::kRegSz, bytes_of("x")));
    }
    capture.devices->push_back(device_with(std::string(100000, 'A'), capture::kRegSz, bytes_of("long")));
    // Control characters and bytes that are no UTF-8 (a conversion the platform refused).
    capture.devices->push_back(device_with(std::string("PCI\\\x01\xFF\xFE\"\\", 7), capture::kRegSz, bytes_of("\xC3")));
    // The same device listed twice, by another case: one entry, both interfaces.
    Device hub = device_with("USB\\ROOT_HUB30\\1", capture::kRegSz, bytes_of("hub"));
    hub.interfaces = {"{F18A0E88-C30C-11D0-8815-00A0C906BED8}"};
    capture.devices->push_back(hub);
    hub.instanceId = "usb\\root_hub30\\1";
    hub.interfaces = {"{00000000-0000-0000-0000-000000000000}"};
    capture.devices->push_back(hub);
    capture.devices->push_back(Device{});  // no instance id

    const simpc::Machine machine = replayed(capture);
    ASSERT_EQ(machine.devices.size(), 3003u);
    EXPECT_EQ(machine.devices[3000].instanceId.size(), 100000u);
    EXPECT_EQ(machine.devices[3002].interfaces.size(), 2u);
    for (const simpc::DeviceDesc& device : machine.devices) EXPECT_TRUE(device.removedByScript);
}

TEST(CaptureDescription, SectionsThatCouldNotBeReadAreAbsent) {
    Capture capture;
    capture.notes = {"devices (PCI): SetupDiGetClassDevsA failed with error 5", "mcfg: GetSystemFirmwareTable failed with error 5"};
    const simpc::Machine machine = replayed(capture);
    EXPECT_TRUE(machine.deviceSetFails);
    EXPECT_TRUE(machine.devices.empty());
    EXPECT_FALSE(machine.mcfg);
    EXPECT_TRUE(machine.processes.empty());
    EXPECT_TRUE(machine.registry.empty());
    EXPECT_EQ(machine.tempPath, simpc::default_machine().tempPath);  // left out: a replay needs one
    EXPECT_EQ(capture::description(capture)["comment"],
              "devices (PCI): SetupDiGetClassDevsA failed with error 5; mcfg: GetSystemFirmwareTable failed with error 5");
}

TEST(CaptureDescription, ProcessIdsTheSimulatedPcCannotHoldAreLeftOutWithANote) {
    Capture capture;
    capture.processes = std::vector<capture::Process>{
        {0, std::nullopt, false},      {4, std::nullopt, false}, {6, "odd.exe", true},
        {0xFFFFFFFC, "high.exe", true}, {8, "a.exe", true},      {8, "b.exe", true},
        {12, std::nullopt, true},
    };
    const simpc::Machine machine = replayed(capture);
    ASSERT_EQ(machine.processes.size(), 3u);
    EXPECT_EQ(machine.processes[0].pid, 4u);
    EXPECT_FALSE(machine.processes[0].openable);
    EXPECT_EQ(machine.processes[1].name, "a.exe");
    EXPECT_EQ(machine.processes[2].name, "");
    const std::string comment = capture::description(capture)["comment"];
    for (const char* part : {"process 6:", "process 4294967292:", "process 8: listed twice", "process 12: name"}) {
        EXPECT_NE(comment.find(part), std::string::npos) << part;
    }
}

TEST(CaptureDescription, RegistryValuesKeepTheirBytes) {
    Capture capture;
    const std::string key = "SYSTEM\\CurrentControlSet\\Enum\\USB\\ROOT_HUB30\\1\\Device Parameters\\WDF";
    capture.registry = {
        {key, "IdleInWorkingState", capture::kRegDword, {1, 0, 0, 0}},
        {key, "A", capture::kRegSz, utf16(u"caf\u00E9\xD800!")},  // a lone surrogate half
        {key, "B", 11 /* REG_QWORD */, {1, 2, 3, 4, 5, 6, 7, 8}},
        {key, "C", capture::kRegDword, {1, 0}},
        {key, "D", capture::kRegSz, utf16(u"caf\u00E9!")},
    };
    const simpc::Machine machine = replayed(capture);
    ASSERT_EQ(machine.registry.size(), 5u);
    EXPECT_EQ(machine.registry[0].data, 1);
    EXPECT_EQ(machine.registry[1].type, "REG_BINARY");
    EXPECT_EQ(machine.registry[1].data, "63 00 61 00 66 00 E9 00 00 D8 21 00");
    EXPECT_EQ(machine.registry[2].type, "REG_BINARY");
    EXPECT_EQ(machine.registry[2].data, "01 02 03 04 05 06 07 08");
    EXPECT_EQ(machine.registry[3].type, "REG_BINARY");
    EXPECT_EQ(machine.registry[4].data, "caf\u00E9!");
    const std::string comment = capture::description(capture)["comment"];
    for (const char* name : {"\\A: a REG_SZ that is no UTF-16", "\\B: type 11", "\\C: type 4"}) {
        EXPECT_NE(comment.find(name), std::string::npos) << name << " in " << comment;
    }
    EXPECT_EQ(comment.find("\\D:"), std::string::npos) << comment;
}

TEST(CaptureDescription, Utf16TextsThatAreWhole) {
    EXPECT_TRUE(capture::well_formed_utf16le(utf16(u"")));
    EXPECT_TRUE(capture::well_formed_utf16le(utf16(u"a\U0001F600b")));
    EXPECT_TRUE(capture::well_formed_utf16le(utf16(std::u16string(u"a\0\xD800", 3))));  // after the NUL
    EXPECT_FALSE(capture::well_formed_utf16le(utf16(u"a\xD800")));                       // a high half at the end
    EXPECT_FALSE(capture::well_formed_utf16le(utf16(std::u16string{0xDC00, u'a'})));  // a low half alone
    EXPECT_FALSE(capture::well_formed_utf16le(utf16(std::u16string(u"\xD800\0", 2))));  // a high half before the NUL
    EXPECT_FALSE(capture::well_formed_utf16le(Bytes{'a', 0, 'b'}));                     // half a unit
}

// A root hub goes with its xHCI function on the replay only if the description names it as the parent.
TEST(CaptureDescription, ParentsAreKeptWhereTheReplayCanHoldThem) {
    Device xhci = device_with("PCI\\VEN_1E7C&DEV_6D46\\1", capture::kRegSz, bytes_of("xHCI"));
    xhci.parent = "PCI\\VEN_8086&DEV_7A38\\3";  // a bridge outside the capture
    Device hub = device_with("USB\\ROOT_HUB30\\1", capture::kRegSz, bytes_of("hub"));
    hub.parent = "pci\\ven_1e7c&dev_6d46\\1";  // ids compare without regard to case
    Device early = device_with("USB\\ROOT_HUB30\\2", capture::kRegSz, bytes_of("hub"));
    early.parent = "PCI\\VEN_1E7C&DEV_6D46\\2";  // listed after it
    Device late = device_with("PCI\\VEN_1E7C&DEV_6D46\\2", capture::kRegSz, bytes_of("xHCI"));
    Capture capture;
    capture.devices = std::vector<Device>{xhci, hub, early, late};

    const simpc::Machine machine = replayed(capture);
    ASSERT_EQ(machine.devices.size(), 4u);
    EXPECT_FALSE(machine.devices[0].parent);
    EXPECT_EQ(machine.devices[1].parent, hub.parent);
    EXPECT_FALSE(machine.devices[2].parent);
    const nlohmann::ordered_json devices = capture::description(capture)["devices"];
    EXPECT_FALSE(devices[0].contains("comment")) << devices[0].dump();
    EXPECT_EQ(devices[2]["comment"], "parent PCI\\VEN_1E7C&DEV_6D46\\2: left out, listed after it");
}

TEST(CaptureDescription, AMachineTheSimulatedPcCannotHoldIsRefusedInOneLine) {
    Capture capture;
    capture.tempPath = "D:\\Temp\\";
    try {
        replayed(capture);
        FAIL() << "a temp folder on drive D: was taken";
    } catch (const simpc::DescriptionError& e) {
        const std::string line = e.what();
        EXPECT_EQ(line.rfind("capture.json: tempPath: expected an absolute path on drive C:", 0), 0u) << line;
        EXPECT_EQ(line.find('\n'), std::string::npos);
    }
}

}  // namespace

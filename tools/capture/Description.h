// What a capture read on a machine, and the machine description the simulated PC replays from it.
// Plain C++: the platform side (MachineReader) fills a Capture, this side writes it.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

namespace capture {

using json = nlohmann::ordered_json;
using Bytes = std::vector<uint8_t>;

// The platform's registry data types that a description can hold.
constexpr uint32_t kRegSz = 1;
constexpr uint32_t kRegBinary = 3;
constexpr uint32_t kRegDword = 4;
constexpr uint32_t kRegMultiSz = 7;

// ANSI text of the platform (instance ids, property texts, process names) in UTF-8; none when the
// platform's conversion fails.
using AnsiToUtf8 = std::function<std::optional<std::string>(std::string_view)>;

// A device property as the description holds it (a text, a list of texts, a number), or the
// reason it cannot hold it.
struct PropertyValue {
    std::optional<json> value;
    std::string note;
};
PropertyValue property_value(uint32_t type, std::span<const uint8_t> data, const AnsiToUtf8& toUtf8);

struct Device {
    std::string instanceId;                      // UTF-8
    json properties = json::object();            // by the description's names
    std::vector<std::string> interfaces;         // GUIDs in braces
    bool disabled = false;                       // the configuration manager reports it disabled
    std::optional<std::string> parent;           // instance id of the node it hangs from, UTF-8
    std::vector<std::string> notes;              // what could not be read, and why
};

// A registry value as the platform's W functions give it: texts are UTF-16LE.
struct RegistryValue {
    std::string key;   // below HKEY_LOCAL_MACHINE, UTF-8
    std::string name;  // UTF-8
    uint32_t type = 0;
    Bytes data;
};

struct Process {
    uint32_t pid = 0;
    std::optional<std::string> name;  // UTF-8; none when it could not be read
    bool openable = true;
};

// A section that could not be read stays unset, with the reason among the notes.
struct Capture {
    std::optional<std::string> tempPath;
    std::optional<std::vector<Device>> devices;  // unset: no device information set could be had
    size_t pciFunctions = 0;                     // of `devices`, those the PCI enumerator listed
    size_t hubs = 0;                             // of `devices`, those of the USB hub interface class
    std::vector<RegistryValue> registry;
    std::optional<std::vector<Process>> processes;
    std::optional<Bytes> mcfg;  // unset: the machine has no MCFG table, or it could not be read
    std::vector<std::string> notes;
};

// The description: only what the capture read, so a replay takes the default machine's value for
// the rest (the card, the disk); what could not be read is written as absent, with a comment.
json description(const Capture& capture);
// The description as text; never throws on odd bytes.
std::string description_text(const Capture& capture);
// One line per section for the person who ran the capture, and what of theirs the file holds.
std::vector<std::string> summary_lines(const Capture& capture);

std::string utf16le_to_utf8(std::span<const uint8_t> data);
// Whole UTF-16LE units up to the first NUL (or the end), with no half of a surrogate pair alone.
bool well_formed_utf16le(std::span<const uint8_t> data);
std::string hex_bytes(std::span<const uint8_t> data);
// ASCII letters compared without regard to case, as the platform compares instance ids.
bool same_ignoring_case(std::string_view a, std::string_view b);

}  // namespace capture

// The description of the one simulated machine (see docs/simulated-pc.md). Parsed once at start;
// parts of the simulated PC keep their running state elsewhere and read their start state here.
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "simpc/sddl.h"

namespace simpc {

// A named mutex that a listed process owns from boot.
struct HoldDesc {
    std::string name;
    std::optional<uint64_t> releaseAtMs;  // when, on the machine's clock, it lets go; unset: when it ends
    bool crashes = false;                 // at releaseAtMs the process ends instead, abandoning it
    std::string sddl = kAdminsOnlySddl;   // who may open it
};

struct ProcessDesc {
    uint32_t pid = 0;
    std::string name;
    bool openable = true;
    bool self = false;
    std::optional<HoldDesc> holds;
};

struct FileDesc {
    std::string path;            // Windows path; a trailing backslash names a folder
    bool hidden = false;
    bool readOnly = false;       // on a folder: nothing can be created or written inside it
    std::optional<std::string> text;
};

// A junction or symbolic link: a folder or file name on the disk that leads to another path.
struct LinkDesc {
    std::string path;            // Windows path on drive C:, without a trailing backslash
    std::string target;          // as Windows keeps it: a full path, or one from the link's folder
};

struct RegistryDesc {
    std::string key;             // under HKEY_LOCAL_MACHINE
    std::string name;
    std::string type;            // "REG_DWORD", "REG_SZ" or "REG_BINARY"
    nlohmann::json data;         // number, text, or hex bytes
};

struct DeviceDesc {
    std::string instanceId;
    nlohmann::json properties = nlohmann::json::object();  // name -> string | [strings] | number
    std::vector<std::string> interfaces;
    bool present = true;
    uint32_t disableResult = 0;  // CONFIGRET of CM_Disable_DevNode
    uint32_t enableResult = 0;
    bool removedByScript = false;
    std::optional<std::string> parent;  // instance id of the device it hangs from, described before it
};

using Bytes = std::vector<uint8_t>;

struct VersionBlocks {
    // Ten bytes each; nullopt: that read fails.
    std::optional<Bytes> icm, xhci, sb, dp, fw;
    bool fwFromImage = false;    // "fw" omitted: taken from the flash image
};

struct ControllerDesc {
    uint8_t bus = 0, dev = 0, func = 0;
    uint8_t board = 0x00;
    uint8_t chip = 0xB1;
    std::optional<Bytes> xhciStatus;  // eight bytes; nullopt: the read returns 0
    std::optional<Bytes> dpStatus;
    VersionBlocks versions;
    std::optional<Bytes> spiId;       // three bytes; nullopt: the read fails
    std::optional<std::string> flashImage;  // host path of the firmware now in flash
    int32_t fwUpdateResult = 1;
};

struct CardDesc {
    std::vector<int> loadDriverResults{1};
    std::vector<ControllerDesc> controllers;
};

// A notifier program of the PD utility suite: it runs simulated (until ended) wherever it is
// started from, and a running one that the description lists shows `installPath` as its image.
struct NotifierDesc {
    std::string name;            // file name, compared without regard to case
    std::string installPath;     // Windows path
};

struct PdDesc {
    std::vector<NotifierDesc> notifiers;
    std::vector<std::string> notifierRunning;
    int flashToolResult = 0;
};

// A resource of the program that its look-ups do not find, to test a missing one. Ordinals are
// written "#131", as the platform's resource calls accept them.
struct HiddenResource {
    std::string type;
    std::string name;
};

// Another process of the same user, without administrator rights, acting just before a call.
struct IntruderDesc {
    std::string at;              // "Name#N", the call it acts before
    std::string op;              // "write", "delete", "rename" or "link"
    std::string path;            // Windows path; may start with %WORK%
    std::string text;            // write: what it writes
    std::string target;          // rename: the new full path; link: where the link leads
};

struct Machine {
    std::string tempPath;
    std::string program;         // empty: C:\Tools\ + the program's own name + .exe
    std::string currentDir;
    bool virtualClock = true;
    std::vector<ProcessDesc> processes;
    std::vector<FileDesc> files;
    std::vector<LinkDesc> links;
    std::vector<RegistryDesc> registry;
    std::vector<DeviceDesc> devices;
    bool deviceSetFails = false;  // no device information set can be had
    std::optional<Bytes> mcfg;   // the whole ACPI table; nullopt: the machine has none
    CardDesc card;
    PdDesc pd;
    std::vector<HiddenResource> hiddenResources;
    std::vector<IntruderDesc> intruder;
};

// A description (or root, script, transcript file) that cannot be used; what() is the one line for
// standard error, made printable and cut to a readable length.
struct DescriptionError : std::runtime_error {
    explicit DescriptionError(const std::string& line);
};

// `text` fit for a one-line message: control characters as \xNN, and at most `limit` characters,
// "..." marking a cut.
std::string printable(const std::string& text, size_t limit);

// The embedded default machine.
Machine default_machine();
// A description (JSON text) over the default machine: fields it omits keep the default's values.
// `source` names the file in error messages.
Machine parse_machine(const std::string& jsonText, const std::string& source);
// Reads and parses a description file.
Machine load_machine(const std::string& path);

// "0F 25 07" or "0F2507" -> bytes; throws std::invalid_argument.
Bytes parse_hex(const std::string& text);

}  // namespace simpc

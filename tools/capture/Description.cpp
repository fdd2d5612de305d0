/*
 * Turns a Capture into the JSON machine description and into a short summary for the person who
 * ran the capture. description() walks the capture's sections in a fixed order: temp path,
 * processes, registry, devices and MCFG. Each section helper drops or rewrites the entries a
 * description cannot hold, and it appends the reason to one shared notes vector. Those notes end
 * up joined into the top-level "comment". The platform reader also uses property_value and the
 * UTF-16LE, hex and case helpers, to turn raw data into JSON values before the capture reaches
 * this side.
 */
#include "Description.h"

#include <algorithm>
#include <cctype>

namespace capture {

// The length check comes first, so std::equal never reads past the end of b. Each byte goes
// through unsigned char, so tolower gets a value in its defined range. For example, "PCI\VEN_AB"
// equals "pci\ven_ab".
bool same_ignoring_case(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](unsigned char x, unsigned char y) {
               return std::tolower(x) == std::tolower(y);
           });
}

namespace {

// Described pids are multiples of 4 up to this (the simulated PC's own bound).
constexpr uint32_t kMaxPid = 0xFFFFF000;

// The separator goes only between parts, never before the first. For example, {"a","b"} with "; "
// gives "a; b", and an empty vector gives an empty string.
std::string join(const std::vector<std::string>& parts, const char* separator) {
    std::string joined;
    for (const std::string& part : parts) joined += (joined.empty() ? "" : separator) + part;
    return joined;
}

// The text up to the first NUL at or after `from`, and where the next one starts.
std::string_view text_at(std::span<const uint8_t> data, size_t& from) {
    // `from` must be at most data.size(). When no NUL follows, the text runs to the end and `from`
    // lands one past the end. That ends the REG_MULTI_SZ loop in property_value. For example,
    // "ab\0cd\0" read from 0 gives "ab" with from=3, then "cd" with from=6.
    const auto* start = reinterpret_cast<const char*>(data.data()) + from;
    const size_t length = std::find(data.begin() + static_cast<ptrdiff_t>(from), data.end(), 0) - data.begin() - from;
    from += length + 1;
    return {start, length};
}

// Little-endian, so bytes 01 00 00 00 give 1. The caller must pass at least four bytes, and both
// callers check size() == 4 first.
uint32_t le32(std::span<const uint8_t> data) {
    return static_cast<uint32_t>(data[0]) | static_cast<uint32_t>(data[1]) << 8 | static_cast<uint32_t>(data[2]) << 16 |
           static_cast<uint32_t>(data[3]) << 24;
}

// Picks one to four bytes by the code point's range. For example, 0xE9 (below 0x800) becomes
// 0xC0|(0xE9>>6)=0xC3, then 0x80|(0xE9&0x3F)=0xA9. utf16le_to_utf8 replaces surrogates before they
// reach here.
void append_utf8(std::string& out, uint32_t code) {
    if (code < 0x80) {
        out += static_cast<char>(code);
    } else if (code < 0x800) {
        out += static_cast<char>(0xC0 | code >> 6);
        out += static_cast<char>(0x80 | (code & 0x3F));
    } else if (code < 0x10000) {
        out += static_cast<char>(0xE0 | code >> 12);
        out += static_cast<char>(0x80 | (code >> 6 & 0x3F));
        out += static_cast<char>(0x80 | (code & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | code >> 18);
        out += static_cast<char>(0x80 | (code >> 12 & 0x3F));
        out += static_cast<char>(0x80 | (code >> 6 & 0x3F));
        out += static_cast<char>(0x80 | (code & 0x3F));
    }
}

// A REG_DWORD is written as a number only when it is exactly four bytes long. A REG_SZ is written
// as text only when well_formed_utf16le accepts it. Every other case falls back to REG_BINARY,
// with the bytes in hex.
json registry_entry(const RegistryValue& value, std::vector<std::string>& notes) {
    json entry = {{"key", value.key}, {"name", value.name}};
    if (value.type == kRegDword && value.data.size() == 4) {
        entry["type"] = "REG_DWORD";
        entry["data"] = le32(value.data);
    } else if (value.type == kRegSz && well_formed_utf16le(value.data)) {
        entry["type"] = "REG_SZ";
        entry["data"] = utf16le_to_utf8(value.data);
    } else {
        // The bytes stay as they are; only the type is one a description cannot hold.
        if (value.type == kRegSz) {
            notes.push_back("registry " + value.key + "\\" + value.name + ": a REG_SZ that is no UTF-16 text, written as REG_BINARY");
        } else if (value.type != kRegBinary) {
            notes.push_back("registry " + value.key + "\\" + value.name + ": type " + std::to_string(value.type) +
                            " of " + std::to_string(value.data.size()) + " bytes written as REG_BINARY");
        }
        entry["type"] = "REG_BINARY";
        entry["data"] = hex_bytes(value.data);
    }
    return entry;
}

// taken is searched linearly, and the first occurrence of a pid wins.
json process_list(const std::vector<Process>& processes, std::vector<std::string>& notes) {
    json list = json::array();
    std::vector<uint32_t> taken;
    for (const Process& process : processes) {
        // Id 0 is the system's idle process, which nothing can open.
        if (process.pid == 0) continue;
        const std::string id = "process " + std::to_string(process.pid);
        // For example, pid 6 fails the multiple-of-4 test and 0xFFFFF004 exceeds kMaxPid. Both are
        // noted and dropped before the duplicate check, so they never enter taken.
        if (process.pid % 4 != 0 || process.pid > kMaxPid) {
            notes.push_back(id + ": left out, an id the simulated PC cannot hold");
            continue;
        }
        if (std::find(taken.begin(), taken.end(), process.pid) != taken.end()) {
            notes.push_back(id + ": listed twice, kept once");
            continue;
        }
        taken.push_back(process.pid);
        // A process that cannot be opened has no readable name anyway, so only an openable one
        // without a name earns a note. Either way, the name is written as an empty string.
        if (!process.name && process.openable) notes.push_back(id + ": name not readable, written empty");
        json entry = {{"pid", process.pid}, {"name", process.name.value_or("")}};
        // The field is written only when false, so an entry without it stands for an openable
        // process.
        if (!process.openable) entry["openable"] = false;
        list.push_back(std::move(entry));
    }
    return list;
}

// Searches only the first `count` devices. This is how device_entry limits a parent to the devices
// listed before the current one.
bool listed_in(const std::vector<Device>& devices, size_t count, const std::string& id) {
    return std::any_of(devices.begin(), devices.begin() + static_cast<ptrdiff_t>(count),
                       [&](const Device& d) { return same_ignoring_case(d.instanceId, id); });
}

// `earlier`: the devices listed before it. A description names a parent among those only; one
// outside the capture (a PCI bus, the tree's root) is not a device the description holds.
json device_entry(const Device& device, const std::vector<Device>& all, size_t earlier) {
    // A copy, so the disabled flag is added without changing the Device.
    json properties = device.properties;
    if (device.disabled) properties["ConfigFlags"] = 1;  // CONFIGFLAG_DISABLED, as the platform records it
    json entry = {{"instanceId", device.instanceId}, {"properties", std::move(properties)}};
    if (!device.interfaces.empty()) entry["interfaces"] = device.interfaces;
    std::vector<std::string> notes = device.notes;
    // There are three cases. A parent listed earlier is written. A parent listed later is left
    // out, with a note on this device. A parent not listed at all is dropped without a note.
    if (device.parent && listed_in(all, earlier, *device.parent)) {
        entry["parent"] = *device.parent;
    } else if (device.parent && listed_in(all, all.size(), *device.parent)) {
        notes.push_back("parent " + *device.parent + ": left out, listed after it");
    }
    // pnputil removes any present device; which ones a script may not remove is not readable.
    entry["removedByScript"] = true;
    // The device's own notes and the parent note end up in its "comment" field.
    if (!notes.empty()) entry["comment"] = join(notes, "; ");
    return entry;
}

// One entry per instance id (ids compare without regard to case); a device listed again adds
// its interfaces.
json device_list(const std::vector<Device>& devices, std::vector<std::string>& notes) {
    // merged keeps the first-seen order, and the first occurrence's properties, parent and notes.
    // A later duplicate only adds the interfaces not already present, compared without regard to
    // case.
    std::vector<Device> merged;
    for (const Device& device : devices) {
        if (device.instanceId.empty()) {
            notes.push_back("devices: one without an instance id left out");
            continue;
        }
        const auto same = std::find_if(merged.begin(), merged.end(), [&](const Device& d) {
            return same_ignoring_case(d.instanceId, device.instanceId);
        });
        if (same == merged.end()) {
            merged.push_back(device);
            continue;
        }
        for (const std::string& item : device.interfaces) {
            if (std::none_of(same->interfaces.begin(), same->interfaces.end(),
                             [&](const std::string& i) { return same_ignoring_case(i, item); })) {
                same->interfaces.push_back(item);
            }
        }
    }
    json list = json::array();
    // Each device gets its own index as `earlier`. For example, in [A, B] where B's parent is A, B
    // is written with parent A. If instead A's parent is B, A gets a note rather than a parent.
    for (size_t i = 0; i < merged.size(); ++i) list.push_back(device_entry(merged[i], merged, i));
    return list;
}

}  // namespace

// REG_SZ data is cut at its first NUL, so any bytes after it are ignored. An empty span passes an
// empty text to toUtf8.
PropertyValue property_value(uint32_t type, std::span<const uint8_t> data, const AnsiToUtf8& toUtf8) {
    size_t at = 0;
    // Both text cases share this failure value. A list whose any one text fails to convert is
    // dropped as a whole.
    const PropertyValue unconvertible = {std::nullopt, "a text the platform could not convert to UTF-8"};
    switch (type) {
    case kRegSz: {
        std::optional<std::string> text = toUtf8(text_at(data, at));
        if (!text) return unconvertible;
        return {std::move(*text), {}};
    }
    case kRegMultiSz: {
        json texts = json::array();
        // Stops at the empty text produced by the list's closing double NUL, or at the end of the
        // data when there is no terminator. For example, "a\0b\0\0" yields ["a","b"].
        while (at < data.size()) {
            const std::string_view text = text_at(data, at);
            if (text.empty()) break;
            std::optional<std::string> converted = toUtf8(text);
            if (!converted) return unconvertible;
            texts.push_back(std::move(*converted));
        }
        return {std::move(texts), {}};
    }
    case kRegDword:
        if (data.size() == 4) return {le32(data), {}};
        return {std::nullopt, "a REG_DWORD of " + std::to_string(data.size()) + " bytes"};
    default:
        return {std::nullopt, "type " + std::to_string(type) + ", which a description cannot hold"};
    }
}

json description(const Capture& capture) {
    // Starts from the capture's own notes, so the section helpers append after them. The key order
    // set here is kept in the output because json is ordered_json.
    std::vector<std::string> notes = capture.notes;
    json d = json::object();
    if (capture.tempPath) d["tempPath"] = *capture.tempPath;
    // A process list that could not be read is written as an empty array; the reader has already
    // put its reason among the notes.
    d["processes"] = capture.processes ? process_list(*capture.processes, notes) : json::array();
    json registry = json::array();
    for (const RegistryValue& value : capture.registry) registry.push_back(registry_entry(value, notes));
    d["registry"] = std::move(registry);
    if (capture.devices) {
        d["devices"] = device_list(*capture.devices, notes);
    } else {
        d["devices"] = json::array();
        // Tells "no device set could be had" apart from an empty device list.
        d["deviceSetFails"] = true;
    }
    // null when unset; otherwise an object holding the table as spaced hex.
    d["mcfg"] = capture.mcfg ? json{{"hex", hex_bytes(*capture.mcfg)}} : json(nullptr);
    if (!notes.empty()) d["comment"] = join(notes, "; ");
    return d;
}

std::string description_text(const Capture& capture) {
    // Indents by two spaces. error_handler_t::replace writes invalid UTF-8 in strings as U+FFFD
    // instead of throwing. The trailing newline ends the file.
    return description(capture).dump(2, ' ', false, json::error_handler_t::replace) + "\n";
}

std::vector<std::string> summary_lines(const Capture& capture) {
    // Picks singular or plural from n. For example, count(1, "byte", "bytes") is "1 byte" and
    // count(0, ...) is "0 bytes".
    const auto count = [](size_t n, const char* one, const char* many) {
        return std::to_string(n) + " " + (n == 1 ? one : many);
    };
    std::vector<std::string> lines;
    lines.push_back(capture.tempPath ? "tempPath: " + *capture.tempPath : "tempPath: not readable");
    lines.push_back(capture.processes ? "processes: " + count(capture.processes->size(), "process", "processes") +
                                            " (ids and program names)"
                                      : "processes: not readable");
    // Reports the counts the reader stored, not the merged list's length. hubs stays 0 when the
    // interface sets failed.
    lines.push_back(capture.devices ? "devices: " + count(capture.pciFunctions, "PCI function", "PCI functions") +
                                          ", " + count(capture.hubs, "USB hub", "USB hubs")
                                    : "devices: no device list could be had");
    lines.push_back("registry: " + count(capture.registry.size(), "IdleInWorkingState value", "IdleInWorkingState values"));
    lines.push_back(capture.mcfg ? "mcfg: " + count(capture.mcfg->size(), "byte", "bytes") : "mcfg: none");
    lines.push_back(
        "the file holds device instance ids (with any serial numbers), the temp path (with the user name) and "
        "the names of running programs; what could not be read is in its \"comment\" fields");
    return lines;
}

std::string utf16le_to_utf8(std::span<const uint8_t> data) {
    constexpr uint32_t kReplacement = 0xFFFD;
    std::string out;
    // Reads whole little-endian units, drops an odd last byte and stops at the first NUL unit.
    for (size_t i = 0; i + 1 < data.size(); i += 2) {
        uint32_t unit = data[i] | static_cast<uint32_t>(data[i + 1]) << 8;
        if (unit == 0) break;
        // A high surrogate combines with a following low one. For example, D83D DE00 gives 0x10000
        // + (0x3D << 10) + 0x200 = 0x1F600.
        if (unit >= 0xD800 && unit < 0xDC00 && i + 3 < data.size()) {
            const uint32_t low = data[i + 2] | static_cast<uint32_t>(data[i + 3]) << 8;
            if (low >= 0xDC00 && low < 0xE000) {
                unit = 0x10000 + ((unit - 0xD800) << 10) + (low - 0xDC00);
                i += 2;
            }
        }
        // Any surrogate still unpaired here, high or low, becomes U+FFFD, so the output is valid
        // UTF-8.
        append_utf8(out, unit >= 0xD800 && unit < 0xE000 ? kReplacement : unit);
    }
    return out;
}

bool well_formed_utf16le(std::span<const uint8_t> data) {
    // highPending means the previous unit was a high surrogate. A low surrogate is accepted
    // exactly when one is pending, so `low != highPending` rejects both a lone low and a high
    // followed by anything else. For example, 41 00 00 00 is true, but 3D D8 41 00 is false.
    bool highPending = false;
    for (size_t i = 0; i < data.size(); i += 2) {
        // An odd byte count leaves a half unit, which is rejected.
        if (i + 1 == data.size()) return false;
        const uint32_t unit = data[i] | static_cast<uint32_t>(data[i + 1]) << 8;
        const bool low = unit >= 0xDC00 && unit < 0xE000;
        if (low != highPending) return false;
        // This check comes after the pairing check, so a high surrogate right before the NUL is
        // rejected.
        if (unit == 0) return true;
        highPending = unit >= 0xD800 && unit < 0xDC00;
    }
    // With no NUL, a trailing high surrogate fails, and empty data passes.
    return !highPending;
}

// Uppercase digit pairs separated by single spaces. For example, {0x0A, 0xFF} gives "0A FF", and
// empty data gives "".
std::string hex_bytes(std::span<const uint8_t> data) {
    static const char kDigits[] = "0123456789ABCDEF";
    std::string text;
    for (uint8_t byte : data) {
        if (!text.empty()) text += ' ';
        text += kDigits[byte >> 4];
        text += kDigits[byte & 0xF];
    }
    return text;
}

}  // namespace capture

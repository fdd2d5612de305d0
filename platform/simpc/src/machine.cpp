/*
 * Turns a JSON description of the simulated machine into a Machine, and refuses anything it cannot
 * use with a DescriptionError that names the file and the JSON path. parse_document parses the
 * text under a nesting limit. read_machine then walks the document through Field wrappers, and
 * each wrapper carries its own path, so every refusal points at the value that caused it. Each
 * description is laid over a base Machine: the built-in default is parsed once and copied, and
 * only the fields a description names replace the base's values. Flash images are resolved and
 * checked against the host file system last, after every field has been read.
 */
#include "simpc/machine.h"
#include "simpc/paths.h"
#include "simpc/text.h"

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <limits>
#include <sstream>
#include <utility>

namespace simpc {

// The built-in description's text. default_machine parses it once, and every other description is
// laid over the result.
extern const char* const kDefaultMachineJson;

namespace {

using nlohmann::json;

constexpr size_t kMaxLine = 300;   // a refusal stays readable on one terminal line or two
constexpr size_t kMaxShown = 40;   // a key or value quoted in it
constexpr int kMaxDepth = 64;      // deeper nesting is no machine, and copying it could exhaust the stack
// Described pids stay below this so that fresh ids above them never run out of the 32-bit range.
constexpr int64_t kMaxDescribedPid = 0xFFFFF000;
constexpr uintmax_t kMaxFlashImage = 16 * 1024 * 1024;  // room to spare over every SPI part of the table

// Builds the dotted JSON path used in refusals, for example "devices[2]" and "parent" give
// "devices[2].parent". The key goes through printable, so a key with control characters or great
// length cannot garble the message.
std::string child_path(const std::string& path, const std::string& key) {
    const std::string name = printable(key, kMaxShown);
    return path.empty() ? name : path + "." + name;
}

// One value of the description and where it stands; faults name the file and the JSON path.
class Field {
public:
    // Keeps references to the value and the source, not copies, and each child Field shares the
    // same two references. A Field therefore must not outlive the parsed document or the source
    // string it was made from.
    Field(const json& value, const std::string& source, std::string path)
        : value_(value), source_(source), path_(std::move(path)) {}

    // Every refusal goes through here, so each message reads "source: path: fault", with "(top
    // level)" in place of the empty root path.
    [[noreturn]] void fail(const std::string& fault) const {
        throw DescriptionError(source_ + ": " + (path_.empty() ? "(top level)" : path_) + ": " + fault);
    }

    const json& value() const { return value_; }
    bool is_null() const { return value_.is_null(); }
    bool has(const std::string& key) const { return value_.contains(key); }

    // at() throws for a missing key or index, so callers check has() or require() first.
    // parse_over turns any json exception that still gets through into a DescriptionError.
    Field operator[](const std::string& key) const { return Field(value_.at(key), source_, child_path(path_, key)); }
    Field operator[](size_t index) const {
        return Field(value_.at(index), source_, path_ + "[" + std::to_string(index) + "]");
    }

    // An object whose keys are all among `known`; a misspelt field would otherwise be ignored.
    const Field& object(std::initializer_list<const char*> known) const {
        // Only the first unknown key is reported, at that key's own path. Returning *this lets the
        // call be chained.
        if (!value_.is_object()) fail("expected an object");
        for (const auto& item : value_.items()) {
            auto match = [&](const char* name) { return item.key() == name; };
            if (std::none_of(known.begin(), known.end(), match)) {
                Field(item.value(), source_, child_path(path_, item.key())).fail("unknown field");
            }
        }
        return *this;
    }

    void require(const char* key) const {
        if (!has(key)) fail(std::string("missing field \"") + key + "\"");
    }

    template <typename Read>
    auto list(Read read) const {
        if (!value_.is_array()) fail("expected an array");
        // The element type is whatever `read` returns, so one template serves texts, numbers and
        // whole descriptions. Items are read in order, and the first refusal stops the list.
        std::vector<decltype(read(std::declval<const Field&>()))> items;
        for (size_t i = 0; i < value_.size(); ++i) {
            items.push_back(read((*this)[i]));
        }
        return items;
    }

    std::string text() const {
        if (!value_.is_string()) fail("expected a text");
        return value_.get<std::string>();
    }

    bool flag() const {
        if (!value_.is_boolean()) fail("expected true or false");
        return value_.get<bool>();
    }

    int64_t integer(int64_t min, int64_t max) const {
        if (!value_.is_number_integer()) fail("expected a whole number");
        // A value above the int64_t range is stored unsigned and would wrap if read as signed, so
        // it is refused before the signed read. For example, 18446744073709551615 against a max of
        // 255 fails here instead of turning into -1.
        if (value_.is_number_unsigned() && value_.get<uint64_t>() > static_cast<uint64_t>(max)) out_of_range(min, max);
        const auto number = value_.get<int64_t>();
        if (number < min || number > max) out_of_range(min, max);
        return number;
    }

    // A number, or a text "0x..." in hexadecimal.
    uint64_t hex_number(uint64_t max) const {
        if (value_.is_number_integer()) {
            // Unsigned: a 64-bit address does not fit the signed range of integer().
            if (!value_.is_number_unsigned() || value_.get<uint64_t>() > max) out_of_range(max);
            return value_.get<uint64_t>();
        }
        // A value that is not a string becomes the empty text, which fails the length test below
        // and so gets the same message as a malformed hex text.
        const std::string digits = value_.is_string() ? text() : "";
        // At most 16 digits after "0x" (18 characters in all) keep the value within 64 bits, so
        // stoull below cannot overflow. For example, "0x1F" gives 31.
        if (digits.size() < 3 || digits[0] != '0' || (digits[1] != 'x' && digits[1] != 'X') ||
            !std::all_of(digits.begin() + 2, digits.end(), [](unsigned char c) { return std::isxdigit(c); }) ||
            digits.size() > 18) {
            fail("expected a number or a hexadecimal text such as \"0x1F\"");
        }
        const uint64_t number = std::stoull(digits.substr(2), nullptr, 16);
        if (number > max) out_of_range(max);
        return number;
    }

    // Hexadecimal bytes; `count` 0 takes any number.
    Bytes bytes(size_t count) const {
        if (!value_.is_string()) fail("expected hex bytes such as \"0F 25 07\"");
        Bytes result;
        try {
            // parse_hex reports malformed input as std::invalid_argument, and its message is
            // thrown again here with this field's path.
            result = parse_hex(value_.get<std::string>());
        } catch (const std::invalid_argument& e) {
            fail(e.what());
        }
        // A count of 0 skips the length check, which the REG_BINARY and MCFG hex data rely on.
        // Version blocks pass 10, status blocks 8 and the SPI id 3.
        if (count != 0 && result.size() != count) {
            fail("expected " + std::to_string(count) + " bytes, got " + std::to_string(result.size()));
        }
        return result;
    }

    std::optional<Bytes> bytes_or_null(size_t count) const {
        // An explicit null gives nullopt, which lets a description clear a block that the base
        // machine set. An absent key is left to the caller.
        if (is_null()) return std::nullopt;
        return bytes(count);
    }

    // An absolute path on drive C:, in the form Windows reads it; a trailing separator, which
    // names a folder, is kept as a backslash.
    std::string windows_path() const {
        const std::string path = text();
        if (path.size() < 3 || std::toupper(static_cast<unsigned char>(path[0])) != 'C' || path[1] != ':' ||
            (path[2] != '\\' && path[2] != '/')) {
            fail("expected an absolute path on drive C: such as \"C:\\\\Tools\\\\\"");
        }
        // path_names splits the path after its drive prefix. An empty result means a name with a
        // character Windows does not allow, and `climbed` marks a path that rises above the drive.
        const auto names = path_names(path, "C:\\");
        if (!names) fail("a name holds a character that Windows does not allow");
        if (names->climbed) fail("the path climbs above the drive");
        // The path is rebuilt with a backslash after each name, and the last backslash is dropped
        // unless the input ended in a separator. So "c:/Tools/x.exe" becomes C:\Tools\x.exe, while
        // a bare "C:/" has no names and stays C:\.
        std::string normal = "C:\\";
        for (const std::string& name : names->names) normal += name + "\\";
        if (!names->names.empty() && path.back() != '\\' && path.back() != '/') normal.pop_back();
        return normal;
    }

private:
    [[noreturn]] void out_of_range(int64_t min, int64_t max) const {
        fail("out of range (" + std::to_string(min) + " to " + std::to_string(max) + ")");
    }

    [[noreturn]] void out_of_range(uint64_t max) const { fail("out of range (0 to " + std::to_string(max) + ")"); }

    // These point into the caller's document and source string; only the path is owned.
    const json& value_;
    const std::string& source_;
    std::string path_;
};

// Sets `target` from `key` when the field is present.
template <typename T, typename Read>
void take(const Field& parent, const char* key, T& target, Read read) {
    // An absent key leaves `target` at its base value, which is how a description overrides only
    // the fields it names.
    if (parent.has(key)) target = read(parent[key]);
}

std::string folder_path(const Field& field) {
    std::string path = field.windows_path();
    if (path.back() != '\\') path += '\\';
    return path;
}

HoldDesc read_hold(const Field& f) {
    f.object({"name", "releaseAtMs", "crashes", "sddl"});
    f.require("name");
    HoldDesc hold;
    hold.name = f["name"].text();
    // A present but empty name is refused, so each held mutex can be named and compared.
    if (hold.name.empty()) f["name"].fail("a held mutex has a name");
    take(f, "releaseAtMs", hold.releaseAtMs, [](const Field& v) {
        // The value is stored as uint64_t but capped at the 32-bit unsigned range.
        return static_cast<uint64_t>(v.integer(0, std::numeric_limits<uint32_t>::max()));
    });
    take(f, "crashes", hold.crashes, [](const Field& v) { return v.flag(); });
    // Checked after both keys are taken, so the order of the keys in the JSON does not matter.
    if (hold.crashes && !hold.releaseAtMs) f["crashes"].fail("a crash needs its time, releaseAtMs");
    take(f, "sddl", hold.sddl, [](const Field& v) {
        std::string text = v.text();
        // read_sddl only checks the descriptor; what is kept is the text as written.
        if (!read_sddl(text)) v.fail("expected a security descriptor such as \"D:P(A;;GA;;;SY)(A;;GA;;;BA)\"");
        return text;
    });
    return hold;
}

ProcessDesc read_process(const Field& f) {
    f.object({"pid", "name", "openable", "self", "holds"});
    f.require("pid");
    f.require("name");
    ProcessDesc p;
    const Field pid = f["pid"];
    // Pids run from 4 up to kMaxDescribedPid and must be multiples of 4, so 0 and 6 are refused
    // while 8 passes. The range also keeps the cast to uint32_t exact.
    p.pid = static_cast<uint32_t>(pid.integer(4, kMaxDescribedPid));
    if (p.pid % 4 != 0) pid.fail("expected a multiple of 4");
    p.name = f["name"].text();
    take(f, "openable", p.openable, [](const Field& v) { return v.flag(); });
    take(f, "self", p.self, [](const Field& v) { return v.flag(); });
    take(f, "holds", p.holds, read_hold);
    // The running program's own entry may not hold a mutex at boot.
    if (p.self && p.holds) f["holds"].fail("the running program holds nothing at boot");
    return p;
}

// Fresh ids are taken upwards from the highest described one, so each id appears once.
std::vector<ProcessDesc> read_processes(const Field& f) {
    std::vector<ProcessDesc> processes = f.list(read_process);
    // Pairs are compared only after every entry has been read, and the later entry of a pair is
    // the one blamed. For example, processes[3] repeating the pid of processes[1] fails at
    // processes[3].pid.
    for (size_t i = 0; i < processes.size(); ++i) {
        for (size_t j = 0; j < i; ++j) {
            if (processes[j].pid == processes[i].pid) {
                f[i]["pid"].fail("already the pid of processes[" + std::to_string(j) + "]");
            }
            // Mutex names are compared exactly, so two names that differ only in case are both
            // accepted.
            if (processes[i].holds && processes[j].holds && processes[i].holds->name == processes[j].holds->name) {
                f[i]["holds"]["name"].fail("already held by processes[" + std::to_string(j) + "]");
            }
        }
    }
    return processes;
}

FileDesc read_file(const Field& f) {
    f.object({"path", "hidden", "readOnly", "text"});
    f.require("path");
    FileDesc file;
    file.path = f["path"].windows_path();
    take(f, "hidden", file.hidden, [](const Field& v) { return v.flag(); });
    take(f, "readOnly", file.readOnly, [](const Field& v) { return v.flag(); });
    // A null text is treated like an absent one and leaves the file without text.
    if (f.has("text") && !f["text"].is_null()) {
        // windows_path keeps a trailing backslash only for a path written as a folder, which is
        // how a folder entry is told apart from a file here.
        if (file.path.back() == '\\') f["text"].fail("a folder has no text");
        file.text = f["text"].text();
    }
    return file;
}

// A target may name any drive or a network path (leading nowhere on this machine); a host link
// cannot hold a NUL, and no Windows name holds another control character.
LinkDesc read_link(const Field& f) {
    f.object({"path", "target"});
    f.require("path");
    f.require("target");
    LinkDesc link;
    link.path = f["path"].windows_path();
    if (link.path.back() == '\\') link.path.pop_back();
    if (link.path == "C:") f["path"].fail("the drive itself cannot be a link");
    link.target = f["target"].text();
    const bool control = std::any_of(link.target.begin(), link.target.end(), [](unsigned char c) { return c < 0x20; });
    if (link.target.empty() || control) f["target"].fail("expected a path without control characters");
    return link;
}

RegistryDesc read_registry(const Field& f) {
    f.object({"key", "name", "type", "data"});
    for (const char* key : {"key", "name", "type", "data"}) f.require(key);
    // data starts as null and is set only after the check for its type passes, so a value of the
    // wrong shape never reaches the RegistryDesc.
    RegistryDesc value{f["key"].text(), f["name"].text(), f["type"].text(), nullptr};
    const Field data = f["data"];
    if (value.type == "REG_DWORD") {
        // The results are discarded: these calls only check the datum's shape and range against
        // the declared type.
        data.integer(0, 0xFFFFFFFF);
    } else if (value.type == "REG_SZ") {
        data.text();
    } else if (value.type == "REG_BINARY") {
        data.bytes(0);
    } else {
        f["type"].fail("expected \"REG_DWORD\", \"REG_SZ\" or \"REG_BINARY\"");
    }
    // The type checks above guarantee a scalar or a string. REG_BINARY keeps the hex text, not the
    // parsed bytes.
    value.data = data.value();  // a scalar now, so the copy is shallow
    return value;
}

void check_property(const Field& f) {
    const json& v = f.value();
    // Strings pass as they are, numbers must fit 32 bits unsigned, and arrays must hold only
    // texts. true, false, null and nested objects all fall through to the refusal.
    if (v.is_string()) return;
    if (v.is_number_integer()) {
        f.integer(0, 0xFFFFFFFF);
        return;
    }
    if (v.is_array()) {
        f.list([](const Field& item) { return item.text(); });
        return;
    }
    f.fail("expected a text, a list of texts or a number");
}

// A note for the people who read the description (a capture's reasons for what it left out).
void check_comment(const Field& parent) {
    // Only checks that the comment is a text; its content is never kept.
    if (parent.has("comment")) parent["comment"].text();
}

DeviceDesc read_device(const Field& f) {
    f.object({"instanceId", "properties", "interfaces", "present", "disableResult", "enableResult", "removedByScript",
              "parent", "comment"});
    f.require("instanceId");
    check_comment(f);
    DeviceDesc d;
    d.instanceId = f["instanceId"].text();
    if (f.has("properties")) {
        const Field props = f["properties"];
        if (!props.value().is_object()) props.fail("expected an object");
        // Each property is checked at its own path, and then the whole object is stored as JSON
        // without change.
        for (const auto& item : props.value().items()) check_property(props[item.key()]);
        d.properties = props.value();
    }
    take(f, "interfaces", d.interfaces, [](const Field& v) { return v.list([](const Field& i) { return i.text(); }); });
    take(f, "present", d.present, [](const Field& v) { return v.flag(); });
    // One reader for both results: any 32-bit unsigned value.
    auto configret = [](const Field& v) { return static_cast<uint32_t>(v.integer(0, 0xFFFFFFFF)); };
    take(f, "disableResult", d.disableResult, configret);
    take(f, "enableResult", d.enableResult, configret);
    take(f, "removedByScript", d.removedByScript, [](const Field& v) { return v.flag(); });
    take(f, "parent", d.parent, [](const Field& v) { return v.text(); });
    return d;
}

// A parent is a device described before its child, so the tree has no circle.
std::vector<DeviceDesc> read_devices(const Field& f) {
    std::vector<DeviceDesc> devices = f.list(read_device);
    for (size_t i = 0; i < devices.size(); ++i) {
        // Only devices before index i are searched, and instance ids are compared without regard
        // to case. A device that names itself or a later device as its parent is therefore
        // refused.
        if (!devices[i].parent) continue;
        const auto earlier = devices.begin() + static_cast<std::ptrdiff_t>(i);
        const bool found = std::any_of(devices.begin(), earlier, [&](const DeviceDesc& d) {
            return same_ignoring_case(d.instanceId, *devices[i].parent);
        });
        if (!found) f[i]["parent"].fail("no device of that instance id is described before it");
    }
    return devices;
}

void put_le(Bytes& out, size_t offset, uint64_t value, int size) {
    // Writes the low `size` bytes of the value, least significant first; the caller keeps offset
    // plus size within `out`.
    for (int i = 0; i < size; ++i) out[offset + i] = static_cast<uint8_t>(value >> (8 * i));
}

// An ACPI MCFG table: the 36-byte table header, 8 reserved bytes, then 16 bytes per segment.
Bytes mcfg_table(const Field& entries) {
    struct Entry { uint64_t base; uint16_t segment; uint8_t startBus, endBus; };
    const auto list = entries.list([](const Field& f) {
        f.object({"base", "segment", "startBus", "endBus"});
        f.require("base");
        // The base is required and may use the full 64 bits. The segment defaults to 0, and the
        // bus range to 0 through 255.
        Entry e{f["base"].hex_number(std::numeric_limits<uint64_t>::max()), 0, 0, 255};
        take(f, "segment", e.segment, [](const Field& v) { return static_cast<uint16_t>(v.integer(0, 0xFFFF)); });
        take(f, "startBus", e.startBus, [](const Field& v) { return static_cast<uint8_t>(v.integer(0, 255)); });
        take(f, "endBus", e.endBus, [](const Field& v) { return static_cast<uint8_t>(v.integer(0, 255)); });
        return e;
    });
    // For example, two entries give a table of 44 + 32 = 76 bytes, and that length goes into bytes
    // 4 to 7 below.
    Bytes table(44 + 16 * list.size(), 0);
    const std::string header = "MCFG";
    std::copy(header.begin(), header.end(), table.begin());
    put_le(table, 4, table.size(), 4);
    table[8] = 1;  // revision
    const std::string oem = "SIMPC SIMPCMCF";  // OEM id (6) and OEM table id (8)
    std::copy(oem.begin(), oem.end(), table.begin() + 10);
    put_le(table, 24, 1, 4);           // OEM revision
    put_le(table, 28, 0x43504D53, 4);  // creator "SMPC"
    put_le(table, 32, 1, 4);           // creator revision
    for (size_t i = 0; i < list.size(); ++i) {
        const size_t at = 44 + 16 * i;
        put_le(table, at, list[i].base, 8);
        put_le(table, at + 8, list[i].segment, 2);
        table[at + 10] = list[i].startBus;
        table[at + 11] = list[i].endBus;
    }
    // The checksum byte is still 0 while the bytes are summed. Setting it to the negated sum makes
    // all bytes add up to 0 modulo 256; a sum of 0x37, for example, gives 0xC9.
    uint8_t sum = 0;
    for (uint8_t b : table) sum = static_cast<uint8_t>(sum + b);
    table[9] = static_cast<uint8_t>(-sum);
    return table;
}

std::optional<Bytes> read_mcfg(const Field& f) {
    if (f.is_null()) return std::nullopt;
    // Exactly one key, "hex" or "entries", is accepted. An empty object, one with both keys and
    // one with any other key all get the same refusal.
    if (!f.value().is_object() || f.value().size() != 1 || !(f.has("hex") || f.has("entries"))) {
        f.fail("expected {\"hex\": ...}, {\"entries\": [...]} or null");
    }
    // Raw hex bytes are taken as given, with no check of their length or checksum.
    if (f.has("hex")) return f["hex"].bytes(0);
    return mcfg_table(f["entries"]);
}

VersionBlocks read_versions(const Field& f) {
    f.object({"icm", "xhci", "sb", "dp", "fw"});
    VersionBlocks v;
    // Pairs each key with the member it fills, so one loop reads all five blocks.
    const std::pair<const char*, std::optional<Bytes>*> blocks[] = {
        {"icm", &v.icm}, {"xhci", &v.xhci}, {"sb", &v.sb}, {"dp", &v.dp}, {"fw", &v.fw}};
    for (const auto& [key, block] : blocks) {
        // Each block must be exactly 10 bytes, or null to leave that block empty.
        if (f.has(key)) *block = f[key].bytes_or_null(10);
    }
    // The flag is set only when "fw" is absent, so an explicit null for fw both clears the block
    // and clears this flag.
    v.fwFromImage = !f.has("fw");
    return v;
}

ControllerDesc read_controller(const Field& f) {
    f.object({"bus", "dev", "func", "board", "chip", "xhciStatus", "dpStatus", "versions", "spiId", "flashImage",
              "fwUpdateResult"});
    ControllerDesc c;
    // Set so that a controller with no versions object gets the same flag as a versions object
    // that leaves out fw.
    c.versions.fwFromImage = true;
    // Returns a reader capped at `max`. The bus, device and function limits below (255, 31 and 7)
    // are those of PCI addressing.
    auto byte_in = [](int64_t max) {
        return [max](const Field& v) { return static_cast<uint8_t>(v.integer(0, max)); };
    };
    take(f, "bus", c.bus, byte_in(255));
    take(f, "dev", c.dev, byte_in(31));
    take(f, "func", c.func, byte_in(7));
    // Board and chip accept a number or a "0x" text, up to 0xFF.
    auto hex_byte = [](const Field& v) { return static_cast<uint8_t>(v.hex_number(0xFF)); };
    take(f, "board", c.board, hex_byte);
    take(f, "chip", c.chip, hex_byte);
    take(f, "xhciStatus", c.xhciStatus, [](const Field& v) { return v.bytes_or_null(8); });
    take(f, "dpStatus", c.dpStatus, [](const Field& v) { return v.bytes_or_null(8); });
    take(f, "versions", c.versions, read_versions);
    take(f, "spiId", c.spiId, [](const Field& v) { return v.bytes_or_null(3); });
    // The name is kept as written here; resolve_flash_images later makes a relative name absolute
    // and checks the file.
    take(f, "flashImage", c.flashImage, [](const Field& v) -> std::optional<std::string> {
        if (v.is_null()) return std::nullopt;
        return v.text();
    });
    take(f, "fwUpdateResult", c.fwUpdateResult, [](const Field& v) {
        return static_cast<int32_t>(v.integer(std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max()));
    });
    return c;
}

int32_t int32_of(const Field& v) {
    return static_cast<int32_t>(v.integer(std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max()));
}

// Fills the base machine's card in place, so any key the description leaves out keeps the base's
// value. Each driver load result is a byte, from 0 to 255.
void read_card(const Field& f, CardDesc& card) {
    f.object({"loadDriverResults", "controllers"});
    take(f, "loadDriverResults", card.loadDriverResults, [](const Field& v) {
        return v.list([](const Field& r) { return static_cast<int>(r.integer(0, 255)); });
    });
    take(f, "controllers", card.controllers, [](const Field& v) { return v.list(read_controller); });
}

NotifierDesc read_notifier(const Field& f) {
    f.object({"name", "installPath"});
    f.require("name");
    f.require("installPath");
    return NotifierDesc{f["name"].text(), f["installPath"].windows_path()};
}

// Like read_card, this updates the base's pd field by field instead of replacing it whole.
void read_pd(const Field& f, PdDesc& pd) {
    f.object({"notifiers", "notifierRunning", "flashToolResult"});
    take(f, "notifiers", pd.notifiers, [](const Field& v) { return v.list(read_notifier); });
    take(f, "notifierRunning", pd.notifierRunning,
         [](const Field& v) { return v.list([](const Field& n) { return n.text(); }); });
    take(f, "flashToolResult", pd.flashToolResult, int32_of);
}

std::string resource_id(const Field& f) {
    // A number becomes "#" followed by its decimal digits, so 101 gives "#101". Numbers outside 1
    // to 65535 are refused, and a text name may be any non-empty text.
    if (f.value().is_number_integer()) return "#" + std::to_string(f.integer(1, 0xFFFF));
    const std::string name = f.text();
    if (name.empty()) f.fail("expected a resource name or number");
    return name;
}

HiddenResource read_hidden_resource(const Field& f) {
    f.object({"type", "name"});
    f.require("type");
    f.require("name");
    return {resource_id(f["type"]), resource_id(f["name"])};
}

// The point is checked against the known calls at boot, as a fault's is.
IntruderDesc read_intruder(const Field& f) {
    f.object({"at", "op", "path", "text", "target"});
    f.require("at");
    f.require("op");
    f.require("path");
    IntruderDesc act{f["at"].text(), f["op"].text(), f["path"].text(), "", ""};
    const auto hash = act.at.find('#');
    // "Open#3" passes, while "#3", "Open#" and "Open#3a" are refused.
    if (hash == std::string::npos || hash == 0 || act.at.find_first_not_of("0123456789", hash + 1) != std::string::npos ||
        hash + 1 == act.at.size()) {
        f["at"].fail("expected Name#N");
    }
    // The op decides which extra keys are needed: write needs text (which may be empty), and
    // rename and link need a non-empty target. Keys that the op does not need are ignored when
    // present.
    const bool needsText = act.op == "write";
    const bool needsTarget = act.op == "rename" || act.op == "link";
    if (!needsText && !needsTarget && act.op != "delete") f["op"].fail("expected write, delete, rename or link");
    if (act.path.empty()) f["path"].fail("expected a path");
    if (needsText) {
        f.require("text");
        act.text = f["text"].text();
    }
    if (needsTarget) {
        f.require("target");
        act.target = f["target"].text();
        if (act.target.empty()) f["target"].fail("expected a path");
    }
    return act;
}

// Starts from the base machine m and replaces only what the description names, reading keys in a
// fixed order whatever their order in the JSON. card and pd are merged field by field rather than
// replaced.
Machine read_machine(const Field& top, Machine m) {
    top.object({"tempPath", "program", "currentDir", "clock", "processes", "files", "links", "registry", "devices",
                "deviceSetFails", "mcfg", "card", "pd", "hiddenResources", "intruder", "comment"});
    check_comment(top);
    take(top, "tempPath", m.tempPath, folder_path);
    take(top, "program", m.program, [](const Field& v) { return v.windows_path(); });
    take(top, "currentDir", m.currentDir, folder_path);
    take(top, "clock", m.virtualClock, [](const Field& v) {
        const std::string clock = v.text();
        if (clock != "virtual" && clock != "real") v.fail("expected \"virtual\" or \"real\"");
        return clock == "virtual";
    });
    take(top, "processes", m.processes, read_processes);
    take(top, "files", m.files, [](const Field& v) { return v.list(read_file); });
    take(top, "links", m.links, [](const Field& v) { return v.list(read_link); });
    take(top, "registry", m.registry, [](const Field& v) { return v.list(read_registry); });
    take(top, "devices", m.devices, read_devices);
    take(top, "deviceSetFails", m.deviceSetFails, [](const Field& v) { return v.flag(); });
    take(top, "mcfg", m.mcfg, read_mcfg);
    if (top.has("card")) read_card(top["card"], m.card);
    if (top.has("pd")) read_pd(top["pd"], m.pd);
    take(top, "hiddenResources", m.hiddenResources, [](const Field& v) { return v.list(read_hidden_resource); });
    take(top, "intruder", m.intruder, [](const Field& v) { return v.list(read_intruder); });
    return m;
}

struct TooDeep {};

json parse_document(const std::string& jsonText, const std::string& source) {
    // Called on each parse event with its nesting depth. Throwing stops the parse before a deeper
    // document is built, and TooDeep is kept apart from the json exceptions so it gets its own
    // message.
    const json::parser_callback_t depth_limit = [](int depth, json::parse_event_t, json&) {
        if (depth > kMaxDepth) throw TooDeep{};
        return true;
    };
    try {
        return json::parse(jsonText, depth_limit);
    } catch (const TooDeep&) {
        throw DescriptionError(source + ": not valid JSON: nested deeper than " + std::to_string(kMaxDepth) + " levels");
    } catch (const json::exception& e) {
        // Parse errors and numbers beyond a double alike.
        const std::string what = e.what();
        // nlohmann::json messages begin with a bracketed exception id. Everything up to "] " is
        // cut so the refusal shows only the description of the error.
        const auto detail = what.find("] ");
        throw DescriptionError(source + ": not valid JSON: " + (detail == std::string::npos ? what : what.substr(detail + 2)));
    }
}

// Why a flash image cannot stand for a flash chip; empty when it can. A folder, a FIFO or a device
// would make reading it fail or never end, and no SPI part of the table holds more.
std::string flash_image_fault(const std::filesystem::path& image) {
    // Uses the error_code overloads, so a missing or unreadable path yields a reason text instead
    // of an exception.
    std::error_code error;
    const auto status = std::filesystem::status(image, error);
    if (error || !std::filesystem::exists(status)) return "no such file";
    if (!std::filesystem::is_regular_file(status)) return "not a regular file";
    const auto size = std::filesystem::file_size(image, error);
    if (error) return "cannot be read: " + error.message();
    if (size > kMaxFlashImage) return "larger than " + std::to_string(kMaxFlashImage) + " bytes";
    return {};
}

// A relative image is taken from `folder`; each image is checked where the description names it.
void resolve_flash_images(Machine& machine, const std::string& source, const std::filesystem::path& folder) {
    auto& controllers = machine.card.controllers;
    for (size_t i = 0; i < controllers.size(); ++i) {
        std::optional<std::string>& image = controllers[i].flashImage;
        if (!image) continue;
        // The resolved path replaces the text in the machine, so later readers need not know the
        // description's folder. With an empty folder, as from parse_machine, a relative name stays
        // relative to the working directory.
        if (std::filesystem::path(*image).is_relative()) image = (folder / *image).string();
        const std::string fault = flash_image_fault(*image);
        if (!fault.empty()) {
            throw DescriptionError(source + ": card.controllers[" + std::to_string(i) + "].flashImage: " + fault);
        }
    }
}

Machine parse_over(const std::string& jsonText, const std::string& source, Machine base,
                   const std::filesystem::path& folder) {
    // The text is parsed before any field is read, so a syntax error is reported before the base
    // is touched.
    const json document = parse_document(jsonText, source);
    Machine machine;
    try {
        machine = read_machine(Field(document, source, ""), std::move(base));
    } catch (const json::exception& e) {
        throw DescriptionError(source + ": (top level): " + e.what());  // the checks above should leave none
    }
    resolve_flash_images(machine, source, folder);
    return machine;
}

}  // namespace

std::string printable(const std::string& text, size_t limit) {
    // Control characters and DEL are shown as \xHH, so a tab becomes \x09, and every other byte is
    // kept as it is. Once the shown text passes `limit`, it is cut to limit minus 3 characters
    // plus "...".
    static const char kDigits[] = "0123456789ABCDEF";
    std::string shown;
    for (const unsigned char c : text) {
        if (c < 0x20 || c == 0x7F) {
            shown += {'\\', 'x', kDigits[c >> 4], kDigits[c & 0xF]};
        } else {
            shown += static_cast<char>(c);
        }
        if (shown.size() > limit) return shown.substr(0, limit - 3) + "...";
    }
    return shown;
}

// Every refusal is capped at kMaxLine characters with control characters escaped, however long the
// path or message that built it.
DescriptionError::DescriptionError(const std::string& line) : std::runtime_error(printable(line, kMaxLine)) {}

Bytes parse_hex(const std::string& text) {
    // Splits the text on whitespace, and each word must hold an even number of hex digits read two
    // at a time. So "0F 25 07" and "0F2507" both give the bytes 0F, 25 and 07. A "0x" prefix is
    // refused, and a blank text gives no bytes.
    Bytes bytes;
    std::istringstream words(text);
    std::string word;
    while (words >> word) {
        const std::string shown = "\"" + printable(word, kMaxShown) + "\"";
        if (word.size() % 2 != 0) throw std::invalid_argument("odd number of hexadecimal digits in " + shown);
        for (size_t i = 0; i < word.size(); i += 2) {
            const char pair[3] = {word[i], word[i + 1], 0};
            if (!std::isxdigit(static_cast<unsigned char>(pair[0])) || !std::isxdigit(static_cast<unsigned char>(pair[1]))) {
                throw std::invalid_argument("not hexadecimal: " + shown);
            }
            // The two digits were checked just above, so stoul cannot fail here.
            bytes.push_back(static_cast<uint8_t>(std::stoul(pair, nullptr, 16)));
        }
    }
    return bytes;
}

Machine default_machine() {
    // A function-local static, so the default text is parsed once on first use, with thread-safe
    // initialization. Each call returns a copy that the caller may change. If parsing throws, the
    // next call tries again.
    static const Machine machine = parse_over(kDefaultMachineJson, "default machine", Machine{}, {});
    return machine;
}

Machine parse_machine(const std::string& jsonText, const std::string& source) {
    // Lays the text over the default machine. No folder is given, so a relative flash image is
    // left relative.
    return parse_over(jsonText, source, default_machine(), {});
}

Machine load_machine(const std::string& path) {
    std::error_code error;
    // A folder is refused before opening so the message says what it is. If is_directory itself
    // fails, the open below reports the path instead.
    if (std::filesystem::is_directory(path, error)) throw DescriptionError(path + ": (top level): a folder, not a file");
    std::ifstream file(path, std::ios::binary);
    if (!file) throw DescriptionError(path + ": (top level): cannot be read");
    std::ostringstream text;
    text << file.rdbuf();
    // Images named relative to the description are found beside it.
    return parse_over(text.str(), path, default_machine(), std::filesystem::absolute(path).parent_path());
}

}  // namespace simpc

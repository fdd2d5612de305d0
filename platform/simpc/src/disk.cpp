#include "simpc/disk.h"

#include <algorithm>
#include <cctype>
#include <deque>
#include <fstream>
#include <functional>
#include <map>
#include <set>

#include <nlohmann/json.hpp>

#include "internal.h"
#include "simpc/text.h"

namespace simpc {
namespace {

namespace fs = std::filesystem;

constexpr uint32_t kReadOnly = 0x1;
constexpr uint32_t kHidden = 0x2;
constexpr uint32_t kDirectory = 0x10;
constexpr uint32_t kNormal = 0x80;
constexpr uint32_t kReparsePoint = 0x400;
constexpr uint32_t kInvalid = 0xFFFFFFFF;

struct Disk {
    std::filesystem::path root;                  // the host folder that holds the drive
    std::string currentDir = "C:\\";
    std::map<std::string, uint32_t> attributes;  // by folded path; kept in a file beside the drive
    std::set<std::string> refusingFolders;       // folded, with a trailing backslash
    std::set<std::string> adminOnly;             // folded, with a trailing backslash; kept in a file
    std::map<std::string, int> held;             // folded path -> holders
};

Disk& disk() {
    static Disk state;
    return state;
}

// Windows gives up on a path after this many links.
constexpr int kMaxLinkHops = 63;

// The names below C:\ of a path, or nullopt when it lies off the drive.
std::optional<std::vector<std::string>> components(const std::string& winPath) {
    const auto names = path_names(winPath, disk().currentDir);
    if (!names) return std::nullopt;
    return names->names;
}

std::string joined(const std::vector<std::string>& parts) {
    std::string path = "C:\\";
    for (size_t i = 0; i < parts.size(); ++i) path += (i ? "\\" : "") + parts[i];
    return path;
}

fs::path drive_folder() {
    return disk().root / "C";
}

fs::path host_of(const std::vector<std::string>& parts) {
    fs::path path = drive_folder();
    for (const std::string& name : parts) path /= name;
    return path;
}

// The entry of a host folder that has `name`, in any case; nullopt when there is none.
std::optional<std::string> entry_named(const fs::path& folder, const std::string& name) {
    std::error_code error;
    if (fs::exists(fs::symlink_status(folder / name, error))) return name;
    for (const auto& entry : fs::directory_iterator(folder, error)) {
        const std::string actual = entry.path().filename().string();
        if (same_ignoring_case(actual, name)) return actual;
    }
    return std::nullopt;
}

// Where a link leads, read as Windows reads a link's target: a full path on drive C:, or one
// taken from the link's folder. nullopt for another drive, a network path or a host path.
std::optional<std::vector<std::string>> link_target(const fs::path& link, const std::vector<std::string>& folder) {
    std::error_code error;
    const std::string target = fs::read_symlink(link, error).string();
    if (error || target.empty() || target[0] == '/') return std::nullopt;
    const auto names = path_names(target, joined(folder) + "\\");
    if (!names) return std::nullopt;
    return names->names;
}

struct Walked {
    std::vector<std::string> names;  // below C:\, in the host's case where they exist
    bool link = false;               // the last name is a link, taken as it is
};

// A path walked name by name from the drive's folder, each link on the way replaced by its
// target, so that the host itself never follows one.
std::optional<Walked> walk(const std::string& winPath, LastLink last) {
    const auto given = components(winPath);
    if (!given) return std::nullopt;
    std::deque<std::string> ahead(given->begin(), given->end());
    Walked walked;
    fs::path at = drive_folder();
    bool inFolder = true;  // `at` is a host folder whose entries can be looked up
    int hops = 0;
    while (!ahead.empty()) {
        const std::string name = std::move(ahead.front());
        ahead.pop_front();
        const auto actual = inFolder ? entry_named(at, name) : std::nullopt;
        walked.link = false;
        if (!actual) {
            walked.names.push_back(name);
            at /= name;
            inFolder = false;
            continue;
        }
        const fs::path next = at / *actual;
        std::error_code error;
        const fs::file_status status = fs::symlink_status(next, error);
        if (fs::is_symlink(status) && (!ahead.empty() || last == LastLink::follow)) {
            const auto target = link_target(next, walked.names);
            if (!target || ++hops > kMaxLinkHops) return std::nullopt;
            ahead.insert(ahead.begin(), target->begin(), target->end());
            walked.names.clear();
            at = drive_folder();
            inFolder = true;
            continue;
        }
        walked.names.push_back(*actual);
        walked.link = fs::is_symlink(status);
        at = next;
        inFolder = fs::is_directory(status);
    }
    return walked;
}

// The key of a path in the attribute and holder tables; empty when the path is off the drive.
std::string key_of(const std::string& winPath) {
    const auto walked = walk(winPath, LastLink::itself);
    return walked ? fold_case(joined(walked->names)) : std::string();
}

fs::path attributes_file() {
    return disk().root / "attributes.json";
}

void save_attributes() {
    internal::keep_file(attributes_file(), nlohmann::json(disk().attributes).dump(1));
}

fs::path security_file() {
    return disk().root / "security.json";
}

void save_security() {
    internal::keep_file(security_file(), nlohmann::json(disk().adminOnly).dump(1));
}

void load_security() {
    const fs::path path = security_file();
    std::error_code error;
    if (!fs::exists(path, error)) return;
    std::ifstream file(path);
    const auto saved = nlohmann::json::parse(file, nullptr, false);
    if (!fs::is_regular_file(path, error) || !saved.is_array()) {
        throw DescriptionError(path.string() + ": (top level): not a list of admin-only folders in JSON");
    }
    for (const auto& key : saved) {
        if (!key.is_string()) throw DescriptionError(path.string() + ": (top level): expected folder keys");
        disk().adminOnly.insert(key.get<std::string>());
    }
}

// The folder key form: folded, with a trailing backslash.
std::string folder_key(const std::string& winPath) {
    std::string key = key_of(winPath);
    if (!key.empty() && key.back() != '\\') key += '\\';
    return key;
}

bool starts_with(const std::string& text, const std::string& prefix) {
    return text.rfind(prefix, 0) == 0;
}

constexpr const char* kSystemAreas[] = {"c:\\windows\\", "c:\\program files\\", "c:\\program files (x86)\\"};
constexpr char kSharedTemp[] = "c:\\windows\\temp\\";

bool in_system_area(const std::string& folderKey) {
    return std::any_of(std::begin(kSystemAreas), std::end(kSystemAreas),
                       [&](const char* area) { return starts_with(folderKey, area); });
}

// A reused root's attributes; a damaged file is refused, since guessing would change what the
// programs see of the files beside it.
void load_attributes() {
    const fs::path path = attributes_file();
    const auto refuse = [&](const std::string& field, const std::string& fault) {
        throw DescriptionError(path.string() + ": " + field + ": " + fault);
    };
    std::error_code error;
    if (!fs::exists(path, error)) return;
    std::ifstream file(path);
    if (!fs::is_regular_file(path, error) || !file) refuse("(top level)", "not an object of attributes in JSON");
    const auto saved = nlohmann::json::parse(file, nullptr, false);
    if (!saved.is_object()) refuse("(top level)", "not an object of attributes in JSON");
    for (const auto& [key, bits] : saved.items()) {
        if (!bits.is_number_unsigned() || bits.get<uint64_t>() > 0xFFFFFFFF) {
            refuse(printable(key, 40), "expected attribute bits, a whole number (0 to 4294967295)");
        }
        disk().attributes[key] = bits.get<uint32_t>();
    }
}

// Where a folder the disk needs lies on the host; one behind a link that leads off the drive
// cannot be laid out.
fs::path laid_out_host(const std::string& winPath) {
    const auto host = host_path(winPath);
    if (!host) throw fs::filesystem_error("behind a link", std::make_error_code(std::errc::no_such_file_or_directory));
    return *host;
}

void lay_out_file(const FileDesc& file) {
    const bool folder = file.path.back() == '\\';
    const fs::path host = laid_out_host(file.path);
    if (folder) {
        fs::create_directories(host);
    } else {
        fs::create_directories(host.parent_path());
        // The throwing form: a name the host refuses is a fault of the description.
        if (file.text || !fs::exists(host)) std::ofstream(host, std::ios::binary) << file.text.value_or("");
    }
    set_attributes(file.path, (file.hidden ? kHidden : 0) | (file.readOnly ? kReadOnly : 0));
    if (folder && file.readOnly) refuse_writes_in(file.path);
}

// A link of the description replaces one left on a reused root, never a file or a folder.
void lay_out_link(const LinkDesc& link) {
    fs::create_directories(laid_out_host(folder_of(link.path)));
    const fs::path host = *host_path(link.path, LastLink::itself);
    std::error_code error;
    const fs::file_status status = fs::symlink_status(host, error);
    if (fs::exists(status) && !fs::is_symlink(status)) {
        throw fs::filesystem_error("a link's place", std::make_error_code(std::errc::file_exists));
    }
    fs::remove(host);
    fs::create_symlink(link.target, host);
    forget_attributes(link.path);
}

// The drive's folder is walked here, but the simulated PC's own files beside it are opened by the
// host: a link among them, left on a reused root, could lead anywhere.
void refuse_links_beside_the_drive() {
    for (auto entry = fs::recursive_directory_iterator(disk().root); entry != fs::recursive_directory_iterator(); ++entry) {
        if (entry->is_symlink()) {
            throw DescriptionError(entry->path().string() + ": (top level): a link beside the drive, which is not followed");
        }
        if (entry->path() == drive_folder()) entry.disable_recursion_pending();
    }
}

}  // namespace

namespace internal {

void start_disk(const Machine& machine, const fs::path& root, const std::string& source) {
    disk() = Disk{};
    disk().root = root;
    // The host's refusal (a name too long, a file where a folder must be on a reused root) names
    // the field whose path it is.
    auto lay_out = [&](const std::string& field, const std::function<void()>& step) {
        try {
            step();
        } catch (const fs::filesystem_error& e) {
            throw DescriptionError(source + ": " + field + ": cannot lay out the disk: " + e.code().message());
        }
    };
    try {
        refuse_links_beside_the_drive();
        fs::create_directories(drive_folder());
    } catch (const fs::filesystem_error& e) {
        throw DescriptionError(drive_folder().string() + ": (top level): cannot lay out the disk: " + e.code().message());
    }
    load_attributes();
    load_security();
    lay_out("tempPath", [&] { fs::create_directories(laid_out_host(machine.tempPath)); });
    lay_out("currentDir", [&] { fs::create_directories(laid_out_host(machine.currentDir)); });
    lay_out("program", [&] { fs::create_directories(laid_out_host(folder_of(machine.program))); });
    // The system folder holds the platform's own programs, and an elevated program starts there.
    lay_out("(top level)", [&] { fs::create_directories(laid_out_host("C:\\Windows\\System32\\")); });
    lay_out("(top level)", [&] { fs::create_directories(laid_out_host("C:\\Windows\\Temp\\")); });
    // Where the system and administrators' programs keep their logs.
    lay_out("(top level)", [&] { fs::create_directories(laid_out_host("C:\\Windows\\Logs\\")); });
    set_current_dir(machine.currentDir);
    for (size_t i = 0; i < machine.files.size(); ++i) {
        lay_out("files[" + std::to_string(i) + "].path", [&] { lay_out_file(machine.files[i]); });
    }
    // After the files, so that a link may lead to one of them.
    for (size_t i = 0; i < machine.links.size(); ++i) {
        lay_out("links[" + std::to_string(i) + "].path", [&] { lay_out_link(machine.links[i]); });
    }
}

void stop_disk() {
    disk() = Disk{};
}

}  // namespace internal

std::optional<fs::path> host_path(const std::string& winPath, LastLink last) {
    const auto walked = walk(winPath, last);
    if (!walked) return std::nullopt;
    return host_of(walked->names);
}

std::optional<std::string> resolved_path(const std::string& winPath, LastLink last) {
    const auto walked = walk(winPath, last);
    if (!walked) return std::nullopt;
    return joined(walked->names);
}

std::string full_path(const std::string& winPath) {
    const auto parts = components(winPath);
    if (!parts) {
        const bool absolute = winPath.size() >= 2 && (winPath[1] == ':' || winPath.rfind("\\\\", 0) == 0);
        return absolute ? winPath : disk().currentDir + winPath;
    }
    std::string path = joined(*parts);
    const bool trailing = !winPath.empty() && (winPath.back() == '\\' || winPath.back() == '/');
    if (trailing && path.back() != '\\') path += '\\';
    return path;
}

std::string current_dir() {
    return disk().currentDir;
}

void set_current_dir(const std::string& winPath) {
    std::string path = full_path(winPath);
    if (path.back() != '\\') path += '\\';
    disk().currentDir = path;
}

uint32_t attributes(const std::string& winPath) {
    const auto walked = walk(winPath, LastLink::itself);
    if (!walked) return kInvalid;
    std::error_code error;
    const fs::file_status status = fs::symlink_status(host_of(walked->names), error);
    if (!fs::exists(status)) return kInvalid;
    const auto stored = disk().attributes.find(fold_case(joined(walked->names)));
    uint32_t bits = stored == disk().attributes.end() ? 0 : stored->second;
    if (walked->link) {
        bits |= kReparsePoint;
        const auto target = host_path(winPath, LastLink::follow);
        if (target && fs::is_directory(fs::symlink_status(*target, error))) bits |= kDirectory;
    } else if (fs::is_directory(status)) {
        bits |= kDirectory;
    }
    return bits == 0 ? kNormal : bits;
}

void set_attributes(const std::string& winPath, uint32_t bits) {
    const std::string key = key_of(winPath);
    if (key.empty()) return;
    bits &= ~(kNormal | kDirectory | kReparsePoint);
    if (bits == 0) {
        disk().attributes.erase(key);
    } else {
        disk().attributes[key] = bits;
    }
    save_attributes();
}

void forget_attributes(const std::string& winPath) {
    if (disk().attributes.erase(key_of(winPath)) != 0) save_attributes();
}

bool write_refused_in(const std::string& winPath) {
    const std::string key = key_of(winPath);
    return std::any_of(disk().refusingFolders.begin(), disk().refusingFolders.end(),
                       [&](const std::string& folder) { return key.rfind(folder, 0) == 0; });
}

void refuse_writes_in(const std::string& folderWinPath) {
    std::string key = key_of(folderWinPath);
    if (key.empty()) return;
    if (key.back() != '\\') key += '\\';
    disk().refusingFolders.insert(key);
}

void make_admin_only(const std::string& folderWinPath) {
    const std::string key = folder_key(folderWinPath);
    if (key.empty()) return;
    disk().adminOnly.insert(key);
    save_security();
}

void forget_admin_only(const std::string& folderWinPath) {
    if (disk().adminOnly.erase(folder_key(folderWinPath)) != 0) save_security();
}

bool admin_only(const std::string& winPath) {
    const std::string key = folder_key(winPath);
    return std::any_of(disk().adminOnly.begin(), disk().adminOnly.end(),
                       [&](const std::string& folder) { return starts_with(key, folder); });
}

Owner owner_of(const std::string& winPath) {
    const std::string key = folder_key(winPath);
    if (admin_only(winPath)) return Owner::administrators;
    const bool users = starts_with(key, kSharedTemp) && key != kSharedTemp;
    return in_system_area(key) && !users ? Owner::system : Owner::user;
}

bool user_may_create_in(const std::string& folderWinPath) {
    const std::string key = folder_key(folderWinPath);
    if (key.empty() || admin_only(folderWinPath)) return false;
    return !in_system_area(key) || starts_with(key, kSharedTemp);
}

bool user_may_change(const std::string& winPath) {
    const auto at = resolved_path(winPath, LastLink::itself);
    return at && owner_of(*at) == Owner::user && user_may_create_in(folder_of(*at));
}

void hold(const std::string& winPath) {
    ++disk().held[key_of(winPath)];
}

void release(const std::string& winPath) {
    const auto it = disk().held.find(key_of(winPath));
    if (it != disk().held.end() && --it->second == 0) disk().held.erase(it);
}

bool held(const std::string& winPath) {
    return disk().held.count(key_of(winPath)) != 0;
}

bool held_within(const std::string& winPath) {
    const std::string key = key_of(winPath);
    return std::any_of(disk().held.begin(), disk().held.end(), [&](const auto& entry) {
        return entry.first == key || starts_with(entry.first, key + "\\");
    });
}

}  // namespace simpc

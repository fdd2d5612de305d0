#include "simpc/disk.h"

#include <algorithm>
#include <cctype>
#include <fstream>
#include <functional>
#include <map>
#include <set>

#include <nlohmann/json.hpp>

#include "internal.h"
#include "simpc/simpc.h"
#include "simpc/text.h"

namespace simpc {
namespace {

namespace fs = std::filesystem;

constexpr uint32_t kReadOnly = 0x1;
constexpr uint32_t kHidden = 0x2;
constexpr uint32_t kDirectory = 0x10;
constexpr uint32_t kNormal = 0x80;
constexpr uint32_t kInvalid = 0xFFFFFFFF;

struct Disk {
    std::string currentDir = "C:\\";
    std::map<std::string, uint32_t> attributes;  // by folded path; kept in a file beside the drive
    std::set<std::string> refusingFolders;       // folded, with a trailing backslash
    std::map<std::string, int> held;             // folded path -> holders
};

Disk& disk() {
    static Disk state;
    return state;
}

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

// The key of a path in the attribute and holder tables; empty when the path is off the drive.
std::string key_of(const std::string& winPath) {
    const auto parts = components(winPath);
    return parts ? fold_case(joined(*parts)) : std::string();
}

fs::path attributes_file() {
    return root() / "attributes.json";
}

void save_attributes() {
    std::ofstream(attributes_file()) << nlohmann::json(disk().attributes).dump(1);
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

void lay_out_file(const FileDesc& file) {
    const bool folder = file.path.back() == '\\';
    const auto host = host_path(file.path);
    if (!host) throw DescriptionError("files: " + file.path + ": not a path on drive C:");
    if (folder) {
        fs::create_directories(*host);
    } else {
        fs::create_directories(host->parent_path());
        if (file.text || !fs::exists(*host)) std::ofstream(*host, std::ios::binary) << file.text.value_or("");
    }
    set_attributes(file.path, (file.hidden ? kHidden : 0) | (file.readOnly ? kReadOnly : 0));
    if (folder && file.readOnly) refuse_writes_in(file.path);
}

}  // namespace

namespace internal {

void start_disk(const Machine& machine, const std::string& source) {
    disk() = Disk{};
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
        fs::create_directories(root() / "C");
    } catch (const fs::filesystem_error& e) {
        throw DescriptionError((root() / "C").string() + ": (top level): cannot lay out the disk: " + e.code().message());
    }
    load_attributes();
    lay_out("tempPath", [&] { fs::create_directories(*host_path(machine.tempPath)); });
    lay_out("currentDir", [&] { fs::create_directories(*host_path(machine.currentDir)); });
    lay_out("program", [&] { fs::create_directories(host_path(machine.program)->parent_path()); });
    // The system folder holds the platform's own programs, and an elevated program starts there.
    lay_out("(top level)", [&] { fs::create_directories(*host_path("C:\\Windows\\System32\\")); });
    set_current_dir(machine.currentDir);
    for (size_t i = 0; i < machine.files.size(); ++i) {
        lay_out("files[" + std::to_string(i) + "].path", [&] { lay_out_file(machine.files[i]); });
    }
}

void stop_disk() {
    disk() = Disk{};
}

}  // namespace internal

std::optional<fs::path> host_path(const std::string& winPath) {
    const auto parts = components(winPath);
    if (!parts) return std::nullopt;
    fs::path path = root() / "C";
    bool existing = true;
    for (const std::string& name : *parts) {
        std::string actual = name;
        std::error_code error;
        if (existing && fs::is_directory(path, error)) {
            existing = false;
            if (fs::exists(path / name, error)) {
                existing = true;
            } else {
                for (const auto& entry : fs::directory_iterator(path, error)) {
                    if (same_ignoring_case(entry.path().filename().string(), name)) {
                        actual = entry.path().filename().string();
                        existing = true;
                        break;
                    }
                }
            }
        } else {
            existing = false;
        }
        path /= actual;
    }
    return path;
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
    const auto host = host_path(winPath);
    std::error_code error;
    if (!host || !fs::exists(*host, error)) return kInvalid;
    const auto stored = disk().attributes.find(key_of(winPath));
    uint32_t bits = stored == disk().attributes.end() ? 0 : stored->second;
    if (fs::is_directory(*host, error)) bits |= kDirectory;
    return bits == 0 ? kNormal : bits;
}

void set_attributes(const std::string& winPath, uint32_t bits) {
    const std::string key = key_of(winPath);
    if (key.empty()) return;
    bits &= ~(kNormal | kDirectory);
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

}  // namespace simpc

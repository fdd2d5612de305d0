#include "simpc/registry.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <fstream>
#include <optional>
#include <stdexcept>
#include <string_view>

#include "internal.h"
#include "simpc/text.h"

namespace simpc {
namespace {

namespace fs = std::filesystem;

struct TypeName {
    uint32_t type;
    std::string_view name;
};
constexpr std::array<TypeName, 7> kTypeNames = {{
    {0, "REG_NONE"}, {1, "REG_SZ"}, {2, "REG_EXPAND_SZ"}, {3, "REG_BINARY"},
    {4, "REG_DWORD"}, {7, "REG_MULTI_SZ"}, {11, "REG_QWORD"},
}};
constexpr uint32_t kSz = 1;
constexpr uint32_t kBinary = 3;
constexpr uint32_t kDword = 4;

std::optional<RegistryState>& registry_slot() {
    static std::optional<RegistryState> state;
    return state;
}

std::string key_id(const std::string& path) {
    std::string id = fold_case(path);
    while (!id.empty() && id.back() == '\\') id.pop_back();
    return id;
}

std::string hex_text(const Bytes& bytes) {
    std::string text;
    char digits[4];
    for (size_t i = 0; i < bytes.size(); ++i) {
        std::snprintf(digits, sizeof(digits), i ? " %02X" : "%02X", bytes[i]);
        text += digits;
    }
    return text;
}

Bytes utf16le_with_terminator(const std::string& text) {
    Bytes bytes;
    for (char16_t unit : utf16_from_utf8(text) + u'\0') {
        bytes.push_back(static_cast<uint8_t>(unit & 0xFF));
        bytes.push_back(static_cast<uint8_t>(unit >> 8));
    }
    return bytes;
}

// The text of REG_SZ data: up to its first terminator, or all of it when it has none.
std::string text_of_utf16le(const Bytes& bytes) {
    std::u16string text;
    for (size_t i = 0; i + 1 < bytes.size(); i += 2) {
        const auto unit = static_cast<char16_t>(bytes[i] | (bytes[i + 1] << 8));
        if (unit == u'\0') break;
        text += unit;
    }
    return utf8_from_utf16(text);
}

nlohmann::json read_kept(const fs::path& file) {
    std::ifstream in(file);
    if (!in) return {{"keys", nlohmann::json::array()}, {"values", nlohmann::json::array()}};
    try {
        nlohmann::json kept = nlohmann::json::parse(in);
        kept.at("keys").get<std::vector<std::string>>();
        for (const auto& value : kept.at("values")) {
            value.at("key").get<std::string>();
            value.at("name").get<std::string>();
            value.at("type").get<uint32_t>();
            parse_hex(value.at("hex").get<std::string>());
        }
        return kept;
    } catch (const std::exception& e) {
        throw DescriptionError(file.string() + ": registry kept on the root cannot be read: " + e.what());
    }
}

}  // namespace

RegistryState::RegistryState(const std::vector<RegistryDesc>& described, fs::path keptFile)
    : keptFile_(std::move(keptFile)), kept_(read_kept(keptFile_)) {
    add_key("");
    for (const RegistryDesc& value : described) {
        add_key(value.key);
        put(value.key, value.name, registry_value(value.type, value.data));
    }
    for (const auto& key : kept_["keys"]) add_key(key.get<std::string>());
    for (const auto& value : kept_["values"]) {
        const std::string key = value["key"].get<std::string>();
        add_key(key);
        const std::string name = value["name"].get<std::string>();
        if (value.contains("erased")) {
            keys_[key_id(key)].values.erase(fold_case(name));
            keys_[key_id(key)].names.erase(fold_case(name));
            continue;
        }
        put(key, name, RegistryValue{value["type"].get<uint32_t>(), parse_hex(value["hex"].get<std::string>())});
    }
}

void RegistryState::put(const std::string& key, const std::string& name, RegistryValue value) {
    Key& k = keys_[key_id(key)];
    k.values[fold_case(name)] = std::move(value);
    k.names[fold_case(name)] = name;
}

void RegistryState::add_key(const std::string& path) {
    const std::string id = key_id(path);
    for (size_t at = id.find('\\'); at != std::string::npos; at = id.find('\\', at + 1)) keys_[id.substr(0, at)];
    keys_[id];
}

bool RegistryState::has_key(const std::string& path) const {
    return keys_.contains(key_id(path));
}

bool RegistryState::create_key(const std::string& path) {
    if (has_key(path)) return false;
    add_key(path);
    kept_["keys"].push_back(path);
    keep();
    return true;
}

const RegistryValue* RegistryState::find(const std::string& key, const std::string& name) const {
    const auto k = keys_.find(key_id(key));
    if (k == keys_.end()) return nullptr;
    const auto v = k->second.values.find(fold_case(name));
    return v == k->second.values.end() ? nullptr : &v->second;
}

void RegistryState::set(const std::string& key, const std::string& name, RegistryValue value) {
    if (!has_key(key)) throw std::logic_error("registry value set in a missing key: " + key);
    forget_kept(key, name);
    kept_["values"].push_back({{"key", key}, {"name", name}, {"type", value.type}, {"hex", hex_text(value.data)}});
    put(key, name, std::move(value));
    keep();
}

// A described value that is erased must stay erased at the next boot, so the erasure is kept too.
bool RegistryState::erase(const std::string& key, const std::string& name) {
    if (find(key, name) == nullptr) return false;
    forget_kept(key, name);
    kept_["values"].push_back({{"key", key}, {"name", name}, {"type", 0}, {"hex", ""}, {"erased", true}});
    Key& k = keys_[key_id(key)];
    k.values.erase(fold_case(name));
    k.names.erase(fold_case(name));
    keep();
    return true;
}

std::vector<std::string> RegistryState::value_names(const std::string& key) const {
    std::vector<std::string> names;
    const auto k = keys_.find(key_id(key));
    if (k == keys_.end()) return names;
    for (const auto& [folded, name] : k->second.names) names.push_back(name);
    return names;
}

void RegistryState::forget_kept(const std::string& key, const std::string& name) {
    nlohmann::json& values = kept_["values"];
    const auto same = [&](const nlohmann::json& v) {
        return key_id(v["key"].get<std::string>()) == key_id(key) &&
               same_ignoring_case(v["name"].get<std::string>(), name);
    };
    values.erase(std::remove_if(values.begin(), values.end(), same), values.end());
}

void RegistryState::keep() {
    internal::keep_file(keptFile_, kept_.dump(1) + '\n');
}

RegistryState& registry() {
    if (!registry_slot()) throw std::logic_error("the simulated PC is not booted: it has no registry");
    return *registry_slot();
}

RegistryValue registry_value(const std::string& type, const nlohmann::json& data) {
    if (type == "REG_DWORD") {
        const auto number = data.get<uint32_t>();
        return {kDword, {static_cast<uint8_t>(number), static_cast<uint8_t>(number >> 8),
                         static_cast<uint8_t>(number >> 16), static_cast<uint8_t>(number >> 24)}};
    }
    if (type == "REG_SZ") return {kSz, utf16le_with_terminator(data.get<std::string>())};
    if (type == "REG_BINARY") return {kBinary, parse_hex(data.get<std::string>())};
    throw std::invalid_argument("unknown registry type " + type);
}

std::string registry_type_name(uint32_t type) {
    const auto it = std::ranges::find(kTypeNames, type, &TypeName::type);
    return it != kTypeNames.end() ? std::string(it->name) : std::to_string(type);
}

nlohmann::json registry_data(const RegistryValue& value) {
    const Bytes& d = value.data;
    if (value.type == kDword && d.size() == 4) {
        return uint32_t{d[0]} | uint32_t{d[1]} << 8 | uint32_t{d[2]} << 16 | uint32_t{d[3]} << 24;
    }
    if (value.type == kSz) return text_of_utf16le(d);
    return hex_text(d);
}

namespace internal {

void start_registry(const std::vector<RegistryDesc>& described, const fs::path& root) {
    registry_slot().emplace(described, root / "registry" / "hklm.json");
}

void stop_registry() {
    registry_slot().reset();
}

}  // namespace internal
}  // namespace simpc

// The registry's running state under HKEY_LOCAL_MACHINE: the described values, the keys and values
// the programs have written on this root before, and what they write now. Made at boot, dropped at
// shutdown. Key paths and value names compare without regard to case; a trailing backslash names
// the same key.
#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "simpc/machine.h"

namespace simpc {

struct RegistryValue {
    uint32_t type = 0;  // REG_SZ 1, REG_BINARY 3, REG_DWORD 4, ...
    Bytes data;         // as stored: REG_DWORD little-endian, REG_SZ UTF-16LE with its terminator
};

class RegistryState {
public:
    // `keptFile` holds what earlier runs on this root wrote; it is read over the description.
    RegistryState(const std::vector<RegistryDesc>& described, std::filesystem::path keptFile);
    RegistryState(const RegistryState&) = delete;
    RegistryState& operator=(const RegistryState&) = delete;

    bool has_key(const std::string& path) const;
    // Creates the key with any missing parents, and keeps it on the root; false when it existed.
    bool create_key(const std::string& path);
    // Null for a missing key or value.
    const RegistryValue* find(const std::string& key, const std::string& name) const;
    // The key must exist. Kept on the root at once, so a run that ends abruptly keeps it too.
    void set(const std::string& key, const std::string& name, RegistryValue value);
    // Removes the value, kept on the root at once; false when there was none.
    bool erase(const std::string& key, const std::string& name);
    // The key's value names as they were set, in a stable order; empty for a missing key.
    std::vector<std::string> value_names(const std::string& key) const;

private:
    struct Key {
        std::map<std::string, RegistryValue> values;  // by folded name
        std::map<std::string, std::string> names;     // folded name -> the name as set
    };
    void put(const std::string& key, const std::string& name, RegistryValue value);
    void forget_kept(const std::string& key, const std::string& name);
    void add_key(const std::string& path);
    void keep();

    std::map<std::string, Key> keys_;  // by folded path without trailing backslash
    std::filesystem::path keptFile_;
    nlohmann::json kept_;  // {"keys": [...], "values": [{key, name, type, hex}]}
};

// The registry of the booted machine; throws std::logic_error when none is booted.
RegistryState& registry();

// A description's value ("REG_DWORD" with a number, "REG_SZ" with a text, "REG_BINARY" with hex
// bytes) as stored.
RegistryValue registry_value(const std::string& type, const nlohmann::json& data);
// The type's name ("REG_DWORD"; an unnamed type as its number) and the data as a description
// writes it (number, text or hex bytes), for the transcript.
std::string registry_type_name(uint32_t type);
nlohmann::json registry_data(const RegistryValue& value);

}  // namespace simpc

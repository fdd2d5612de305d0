// The registry under HKEY_LOCAL_MACHINE, over the simulated PC's registry. An open key is a kernel
// object in the handle table. Like the platform's, these functions return their error code and
// leave the last error alone.
#include <memory>
#include <string>
#include <vector>

#include "handles.h"
#include "simpc/registry.h"
#include "simpc/text.h"
#include "simpc/transcript.h"
#include "winplat.h"

namespace hostwin {
namespace {

struct KeyObject : KernelObject {
    KeyObject(std::string p, REGSAM rights) : path(std::move(p)), access(rights) {}
    std::string path;  // under HKEY_LOCAL_MACHINE, as the program gave it
    REGSAM access;
};

std::string text_of(LPCWSTR text) {
    return text == nullptr ? std::string() : simpc::utf8_from_utf16(text);
}

// The open key behind `key` (the predefined HKEY_LOCAL_MACHINE with every right); null for a handle
// that is no key.
std::shared_ptr<KeyObject> key_of(HKEY key) {
    if (key == HKEY_LOCAL_MACHINE) return std::make_shared<KeyObject>("", KEY_ALL_ACCESS);
    return find_handle_as<KeyObject>(reinterpret_cast<HANDLE>(key));
}

std::string sub_path(const KeyObject& parent, const std::string& sub) {
    if (parent.path.empty() || sub.empty()) return parent.path + sub;
    return parent.path + (parent.path.back() == '\\' ? "" : "\\") + sub;
}

HKEY open_key(std::string path, REGSAM access) {
    return reinterpret_cast<HKEY>(add_handle(std::make_shared<KeyObject>(std::move(path), access)));
}

}  // namespace
}  // namespace hostwin

LSTATUS WINAPI RegCreateKeyExW(HKEY hKey, LPCWSTR lpSubKey, DWORD, LPWSTR, DWORD, REGSAM samDesired,
                               const LPSECURITY_ATTRIBUTES, PHKEY phkResult, LPDWORD lpdwDisposition) {
    using namespace hostwin;
    if (lpSubKey == nullptr || phkResult == nullptr) return ERROR_INVALID_PARAMETER;
    const auto parent = key_of(hKey);
    if (!parent) return ERROR_INVALID_HANDLE;
    const std::string path = sub_path(*parent, text_of(lpSubKey));
    const bool created = simpc::registry().create_key(path);
    *phkResult = open_key(path, samDesired);
    if (lpdwDisposition != nullptr) *lpdwDisposition = created ? REG_CREATED_NEW_KEY : REG_OPENED_EXISTING_KEY;
    return ERROR_SUCCESS;
}

LSTATUS WINAPI RegOpenKeyExW(HKEY hKey, LPCWSTR lpSubKey, DWORD, REGSAM samDesired, PHKEY phkResult) {
    using namespace hostwin;
    if (phkResult == nullptr) return ERROR_INVALID_PARAMETER;
    const auto parent = key_of(hKey);
    if (!parent) return ERROR_INVALID_HANDLE;
    const std::string path = sub_path(*parent, text_of(lpSubKey));
    if (!simpc::registry().has_key(path)) return ERROR_FILE_NOT_FOUND;
    *phkResult = open_key(path, samDesired);
    return ERROR_SUCCESS;
}

LSTATUS WINAPI RegQueryValueExW(HKEY hKey, LPCWSTR lpValueName, LPDWORD lpReserved, LPDWORD lpType,
                                LPBYTE lpData, LPDWORD lpcbData) {
    using namespace hostwin;
    if (lpReserved != nullptr || (lpData != nullptr && lpcbData == nullptr)) return ERROR_INVALID_PARAMETER;
    const auto key = key_of(hKey);
    if (!key) return ERROR_INVALID_HANDLE;
    if ((key->access & KEY_QUERY_VALUE) == 0) return ERROR_ACCESS_DENIED;
    const simpc::RegistryValue* value = simpc::registry().find(key->path, text_of(lpValueName));
    if (value == nullptr) return ERROR_FILE_NOT_FOUND;
    if (lpType != nullptr) *lpType = value->type;
    if (lpcbData == nullptr) return ERROR_SUCCESS;
    const auto size = static_cast<DWORD>(value->data.size());
    const bool fits = lpData == nullptr || *lpcbData >= size;
    *lpcbData = size;
    if (!fits) return ERROR_MORE_DATA;
    if (lpData != nullptr) std::copy(value->data.begin(), value->data.end(), lpData);
    return ERROR_SUCCESS;
}

LSTATUS WINAPI RegSetValueExW(HKEY hKey, LPCWSTR lpValueName, DWORD, DWORD dwType, const BYTE* lpData,
                              DWORD cbData) {
    using namespace hostwin;
    if (lpData == nullptr && cbData != 0) return ERROR_INVALID_PARAMETER;
    const auto key = key_of(hKey);
    if (!key) return ERROR_INVALID_HANDLE;
    if ((key->access & KEY_SET_VALUE) == 0) return ERROR_ACCESS_DENIED;
    const std::string name = text_of(lpValueName);
    simpc::RegistryValue value{dwType, simpc::Bytes(lpData, lpData + cbData)};
    simpc::record({{"ev", "registry"},
                   {"op", "set"},
                   {"key", key->path},
                   {"name", name},
                   {"type", simpc::registry_type_name(dwType)},
                   {"data", simpc::registry_data(value)}});
    simpc::registry().set(key->path, name, std::move(value));
    return ERROR_SUCCESS;
}

LSTATUS WINAPI RegEnumValueW(HKEY hKey, DWORD dwIndex, LPWSTR lpValueName, LPDWORD lpcchValueName,
                             LPDWORD lpReserved, LPDWORD lpType, LPBYTE lpData, LPDWORD lpcbData) {
    using namespace hostwin;
    if (lpValueName == nullptr || lpcchValueName == nullptr || lpReserved != nullptr ||
        (lpData != nullptr && lpcbData == nullptr)) {
        return ERROR_INVALID_PARAMETER;
    }
    const auto key = key_of(hKey);
    if (!key) return ERROR_INVALID_HANDLE;
    if ((key->access & KEY_QUERY_VALUE) == 0) return ERROR_ACCESS_DENIED;
    const std::vector<std::string> names = simpc::registry().value_names(key->path);
    if (dwIndex >= names.size()) return ERROR_NO_MORE_ITEMS;
    const std::u16string name = simpc::utf16_from_utf8(names[dwIndex]);
    const simpc::RegistryValue& value = *simpc::registry().find(key->path, names[dwIndex]);
    const auto size = static_cast<DWORD>(value.data.size());
    // The name's size counts its terminator going in, and not coming out.
    const bool nameFits = *lpcchValueName > name.size();
    const bool dataFits = lpcbData == nullptr || lpData == nullptr || *lpcbData >= size;
    if (!nameFits || !dataFits) {
        if (!nameFits) *lpcchValueName = static_cast<DWORD>(name.size());
        if (lpcbData != nullptr) *lpcbData = size;
        return ERROR_MORE_DATA;
    }
    std::copy(name.begin(), name.end(), lpValueName);
    lpValueName[name.size()] = 0;
    *lpcchValueName = static_cast<DWORD>(name.size());
    if (lpType != nullptr) *lpType = value.type;
    if (lpcbData != nullptr) {
        if (lpData != nullptr) std::copy(value.data.begin(), value.data.end(), lpData);
        *lpcbData = size;
    }
    return ERROR_SUCCESS;
}

LSTATUS WINAPI RegDeleteValueW(HKEY hKey, LPCWSTR lpValueName) {
    using namespace hostwin;
    const auto key = key_of(hKey);
    if (!key) return ERROR_INVALID_HANDLE;
    if ((key->access & KEY_SET_VALUE) == 0) return ERROR_ACCESS_DENIED;
    const std::string name = text_of(lpValueName);
    if (!simpc::registry().erase(key->path, name)) return ERROR_FILE_NOT_FOUND;
    simpc::record({{"ev", "registry"}, {"op", "delete"}, {"key", key->path}, {"name", name}});
    return ERROR_SUCCESS;
}

// Values are kept on the root as they are set, so there is nothing left to write.
LSTATUS WINAPI RegFlushKey(HKEY hKey) {
    return hostwin::key_of(hKey) ? ERROR_SUCCESS : ERROR_INVALID_HANDLE;
}

LSTATUS WINAPI RegCloseKey(HKEY hKey) {
    if (hKey == HKEY_LOCAL_MACHINE) return ERROR_SUCCESS;
    if (!hostwin::find_handle_as<hostwin::KeyObject>(reinterpret_cast<HANDLE>(hKey))) return ERROR_INVALID_HANDLE;
    hostwin::remove_handle(reinterpret_cast<HANDLE>(hKey));
    return ERROR_SUCCESS;
}

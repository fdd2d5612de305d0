// Security descriptors as far as the simulated PC keeps them: whether a new folder is for SYSTEM
// and Administrators only, who owns a file or folder, and the access list a named object is made
// with. Descriptors the platform hands out are freed with LocalFree.
#include <array>
#include <cstring>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "kernel_internal.h"
#include "resets.h"
#include "simpc/disk.h"
#include "simpc/sddl.h"
#include "sync_internal.h"

namespace {

using hostwin::fail;
using Sid = std::array<uint8_t, 28>;  // revision, count, authority, up to five sub-authorities

constexpr Sid sid_of(std::initializer_list<uint32_t> subAuthorities) {
    Sid sid{1, static_cast<uint8_t>(subAuthorities.size()), 0, 0, 0, 0, 0, 5};
    size_t at = 8;
    for (uint32_t part : subAuthorities) {
        for (int shift = 0; shift < 32; shift += 8) sid[at++] = static_cast<uint8_t>(part >> shift);
    }
    return sid;
}

constexpr Sid kSystemSid = sid_of({18});
constexpr Sid kAdministratorsSid = sid_of({32, 544});
// The user at the screen, who started the program.
constexpr Sid kUserSid = sid_of({21, 1, 2, 3, 1001});

struct Descriptor {
    bool adminOnly = false;  // a protected list that gives access to SYSTEM and Administrators only
    Sid owner{};
    simpc::Dacl dacl;  // what a named object made with it lets others do
};

std::map<const void*, std::unique_ptr<Descriptor>>& handed_out() {
    static std::map<const void*, std::unique_ptr<Descriptor>> descriptors;
    return descriptors;
}

PSECURITY_DESCRIPTOR hand_out(std::unique_ptr<Descriptor> descriptor) {
    const void* key = descriptor.get();
    handed_out()[key] = std::move(descriptor);
    return const_cast<void*>(key);
}

// The discretionary list of a descriptor string: "D:" with its flags, then "(type;flags;rights;;;sid)"
// entries. Whether it is protected and grants SYSTEM and Administrators alone; nullopt when the
// string is not one the platform reads.
std::optional<bool> admin_only_list(std::string_view text) {
    const auto dacl = text.find("D:");
    if (dacl == std::string_view::npos) return false;
    std::string_view rest = text.substr(dacl + 2);
    const auto firstEntry = rest.find('(');
    const std::string_view flags = rest.substr(0, firstEntry);
    if (flags.find_first_not_of("PAIR") != std::string_view::npos) return std::nullopt;
    bool onlyAdmins = firstEntry != std::string_view::npos;
    rest.remove_prefix(firstEntry == std::string_view::npos ? rest.size() : firstEntry);
    while (!rest.empty() && rest.front() == '(') {
        const auto close = rest.find(')');
        if (close == std::string_view::npos) return std::nullopt;
        const std::string_view entry = rest.substr(1, close - 1);
        const auto lastField = entry.rfind(';');
        if (lastField == std::string_view::npos) return std::nullopt;
        const std::string_view trustee = entry.substr(lastField + 1);
        onlyAdmins = onlyAdmins && entry.substr(0, 2) == "A;" && (trustee == "SY" || trustee == "BA");
        rest.remove_prefix(close + 1);
    }
    if (!rest.empty() && rest.front() != 'S') return std::nullopt;  // a system list may follow
    return flags.find('P') != std::string_view::npos && onlyAdmins;
}

const Sid& owner_sid(simpc::Owner owner) {
    switch (owner) {
    case simpc::Owner::system:
        return kSystemSid;
    case simpc::Owner::administrators:
        return kAdministratorsSid;
    default:
        return kUserSid;
    }
}

}  // namespace

namespace hostwin {

std::optional<bool> admin_only_descriptor(const void* descriptor) {
    const auto it = handed_out().find(descriptor);
    if (it == handed_out().end()) return std::nullopt;
    return it->second->adminOnly;
}

const simpc::Dacl* dacl_of(PSECURITY_DESCRIPTOR descriptor) {
    const auto it = handed_out().find(descriptor);
    return it == handed_out().end() ? nullptr : &it->second->dacl;
}

void free_all_local_memory() {
    handed_out().clear();
}

}  // namespace hostwin

BOOL WINAPI ConvertStringSecurityDescriptorToSecurityDescriptorA(LPCSTR StringSecurityDescriptor, DWORD StringSDRevision,
                                                                 PSECURITY_DESCRIPTOR* SecurityDescriptor,
                                                                 PULONG SecurityDescriptorSize) {
    if (StringSecurityDescriptor == nullptr || SecurityDescriptor == nullptr) return fail(ERROR_INVALID_PARAMETER, FALSE);
    if (StringSDRevision != SDDL_REVISION_1) return fail(ERROR_UNKNOWN_REVISION, FALSE);
    const auto adminOnly = admin_only_list(StringSecurityDescriptor);
    auto dacl = simpc::read_sddl(StringSecurityDescriptor);
    if (!adminOnly || !dacl) return fail(ERROR_INVALID_PARAMETER, FALSE);
    auto descriptor = std::make_unique<Descriptor>();
    descriptor->adminOnly = *adminOnly;
    descriptor->dacl = std::move(*dacl);
    descriptor->owner = kAdministratorsSid;
    if (SecurityDescriptorSize != nullptr) *SecurityDescriptorSize = sizeof(Descriptor);
    *SecurityDescriptor = hand_out(std::move(descriptor));
    return TRUE;
}

// The owner is that of the file or folder the path leads to, links followed.
DWORD WINAPI GetNamedSecurityInfoA(LPCSTR pObjectName, SE_OBJECT_TYPE ObjectType, SECURITY_INFORMATION SecurityInfo,
                                   PSID* ppsidOwner, PSID* ppsidGroup, PACL* ppDacl, PACL* ppSacl,
                                   PSECURITY_DESCRIPTOR* ppSecurityDescriptor) {
    if (pObjectName == nullptr || ObjectType != SE_FILE_OBJECT || ppSecurityDescriptor == nullptr ||
        SecurityInfo != OWNER_SECURITY_INFORMATION || ppsidOwner == nullptr) {
        return ERROR_INVALID_PARAMETER;
    }
    const hostwin::AnsiPath name = hostwin::path_from_ansi(pObjectName);
    if (name.tooLong != ERROR_SUCCESS) return name.tooLong;
    const auto at = simpc::resolved_path(name.text, simpc::LastLink::follow);
    if (!at || simpc::attributes(*at) == INVALID_FILE_ATTRIBUTES) return hostwin::missing_error(name.text);
    auto descriptor = std::make_unique<Descriptor>();
    descriptor->owner = owner_sid(simpc::owner_of(*at));
    *ppsidOwner = descriptor->owner.data();
    for (PACL* list : {ppDacl, ppSacl}) {
        if (list != nullptr) *list = nullptr;
    }
    if (ppsidGroup != nullptr) *ppsidGroup = nullptr;
    *ppSecurityDescriptor = hand_out(std::move(descriptor));
    return ERROR_SUCCESS;
}

BOOL WINAPI IsWellKnownSid(PSID pSid, WELL_KNOWN_SID_TYPE WellKnownSidType) {
    if (pSid == nullptr) return FALSE;
    const Sid* known = WellKnownSidType == WinLocalSystemSid           ? &kSystemSid
                     : WellKnownSidType == WinBuiltinAdministratorsSid ? &kAdministratorsSid
                                                                       : nullptr;
    const auto* bytes = static_cast<const uint8_t*>(pSid);
    return known != nullptr && bytes[1] == (*known)[1] && std::memcmp(bytes, known->data(), 8 + 4 * bytes[1]) == 0;
}

HLOCAL WINAPI LocalFree(HLOCAL hMem) {
    if (hMem == nullptr) return nullptr;
    if (handed_out().erase(hMem) == 0) return fail(ERROR_INVALID_HANDLE, hMem);
    return nullptr;
}

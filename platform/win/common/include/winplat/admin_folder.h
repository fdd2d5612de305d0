// Folders that only administrators can change, for a program with administrator rights that
// unpacks what it then loads or runs. A folder the user owns can be changed by any of the user's
// processes while the program works (a file swapped, the folder replaced by a link), and what the
// program runs there then runs with its rights. These folders are made with a descriptor that
// gives SYSTEM and Administrators alone access, inherited by all inside and none from above.
#pragma once

#include <string>

#include "winplat.h"
#include "winplat/unique.h"

namespace winplat {

// Owned by Administrators; SYSTEM and Administrators full control, for the folder, its files and
// subfolders; protected from the parent's entries.
inline constexpr char kAdminOnlyDescriptor[] = "O:BAD:P(A;OICI;FA;;;SY)(A;OICI;FA;;;BA)";

// Makes `path` (no trailing backslash) with that descriptor from its creation on. False, with the
// platform's last error, when it exists already or cannot be made.
inline bool CreateAdminOnlyFolder(const std::string& path) {
    PSECURITY_DESCRIPTOR raw = nullptr;
    if (!ConvertStringSecurityDescriptorToSecurityDescriptorA(kAdminOnlyDescriptor, SDDL_REVISION_1, &raw, nullptr)) {
        return false;
    }
    const unique_hlocal descriptor(raw);
    SECURITY_ATTRIBUTES attributes{};
    attributes.nLength = sizeof attributes;
    attributes.lpSecurityDescriptor = raw;
    attributes.bInheritHandle = FALSE;
    return CreateDirectoryA(path.c_str(), &attributes) != FALSE;
}

// A folder itself (no link) whose owner is SYSTEM or Administrators. False when its attributes or
// its owner cannot be read.
inline bool IsAdministratorsFolder(const std::string& path) {
    const DWORD attributes = GetFileAttributesA(path.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0 ||
        (attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0) {
        return false;
    }
    PSID owner = nullptr;
    PSECURITY_DESCRIPTOR raw = nullptr;
    if (GetNamedSecurityInfoA(path.c_str(), SE_FILE_OBJECT, OWNER_SECURITY_INFORMATION, &owner, nullptr, nullptr,
                              nullptr, &raw) != ERROR_SUCCESS) {
        return false;
    }
    const unique_hlocal descriptor(raw);
    return owner != nullptr &&
           (IsWellKnownSid(owner, WinBuiltinAdministratorsSid) || IsWellKnownSid(owner, WinLocalSystemSid));
}

// The program's own folder `name` under the system's temp folder (the Windows folder's Temp, in
// which ordinary users may create but not remove or rename what administrators made): made now,
// or left by an earlier run that did not end (killed, or its power cut) and still an
// administrators' folder. With a trailing backslash; empty when neither.
inline std::string OwnTempFolder(const char* name) {
    char windows[MAX_PATH] = {};
    const UINT length = GetWindowsDirectoryA(windows, MAX_PATH);
    if (length == 0 || length >= MAX_PATH) return {};
    std::string folder(windows, length);
    if (folder.back() != '\\') folder += '\\';
    folder += "Temp\\";
    folder += name;
    if (!CreateAdminOnlyFolder(folder) && !IsAdministratorsFolder(folder)) return {};
    return folder + '\\';
}

// How many run folders ("1" to "16") a program's own folder holds at most.
inline constexpr int kRunFolders = 16;

// A fresh folder for this run inside `parent` (the program's own folder, ending in a backslash):
// first each folder an earlier run left there is emptied of the files `names` and removed (a run
// that was killed or cut leaves one); then the first free name is made, never an existing folder
// reused. With a trailing backslash; empty when none can be made.
template <typename Names>
std::string FreshRunFolder(const std::string& parent, const Names& names) {
    if (parent.empty()) return {};
    for (int run = 1; run <= kRunFolders; ++run) {
        const std::string folder = parent + std::to_string(run);
        const DWORD attributes = GetFileAttributesA(folder.c_str());
        if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0 ||
            (attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0) {
            continue;
        }
        for (const char* name : names) DeleteFileA((folder + '\\' + name).c_str());
        RemoveDirectoryA(folder.c_str());
    }
    for (int run = 1; run <= kRunFolders; ++run) {
        const std::string folder = parent + std::to_string(run);
        if (CreateAdminOnlyFolder(folder)) return folder + '\\';
    }
    return {};
}

// Removes the run's folder (ending in a backslash; empty: nothing) and then the program's own
// folder when no other run's is left in it, so that no folder stays between runs. Results are
// ignored: a folder that is not empty stays.
inline void RemoveRunFolder(const std::string& runFolder) {
    if (runFolder.empty()) return;
    const std::string folder = runFolder.substr(0, runFolder.size() - 1);
    RemoveDirectoryA(folder.c_str());
    RemoveDirectoryA(folder.substr(0, folder.rfind('\\')).c_str());
}

}  // namespace winplat

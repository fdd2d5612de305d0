// The machine's disk: Windows paths over a host folder, plus what a host folder cannot hold
// (file attributes, folders that refuse writes, files held open by a loaded module).
//
// A link (a junction or symbolic link) is a host symbolic link whose text is its Windows target.
// The host never follows one: paths are walked name by name here, and a link's target is read as
// Windows reads it, so that no path leads outside the drive's folder.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "simpc/paths.h"

namespace simpc {

// Whether a link that a path ends in is followed (as opening a file does) or taken as the link
// itself (as attributes, deletion and removal take it). Links in the middle are always followed.
enum class LastLink { follow, itself };

// Windows path ("C:\a\b.txt", or relative to the current folder) -> host path under the root's
// C folder, read by path_names, with its links followed. nullopt for a path off the drive, or one
// through a link that leads off it (or through more links than Windows follows).
std::optional<std::filesystem::path> host_path(const std::string& winPath, LastLink last = LastLink::follow);
// The same place as a full Windows path without links on the way, the host's case for the names
// that exist.
std::optional<std::string> resolved_path(const std::string& winPath, LastLink last = LastLink::follow);
// Absolute Windows form of a path (relative ones taken from the current folder), without
// changing its case.
std::string full_path(const std::string& winPath);
std::string current_dir();          // ends with a backslash
void set_current_dir(const std::string& winPath);

// Attributes kept beside the host files (attributes.json under the root, so that a later run
// on the same root still has them), keyed by the case-folded resolved path. Values are the Windows
// FILE_ATTRIBUTE_* bits, FILE_ATTRIBUTE_DIRECTORY added for a folder; FILE_ATTRIBUTE_NORMAL (0x80)
// when none is set; 0xFFFFFFFF for a path that does not exist. A link is reported itself, never
// followed: FILE_ATTRIBUTE_REPARSE_POINT, with FILE_ATTRIBUTE_DIRECTORY when it leads to a folder.
// These and the calls below take a path as LastLink::itself does.
uint32_t attributes(const std::string& winPath);
void set_attributes(const std::string& winPath, uint32_t attributes);
void forget_attributes(const std::string& winPath);
// A folder inside which (at any depth) nothing can be created, written, deleted or changed
// (description: readOnly on a folder).
bool write_refused_in(const std::string& winPath);
void refuse_writes_in(const std::string& folderWinPath);
// Who may do what. The program runs with administrator rights and may change anything the
// platform's other rules allow. Another process of the same user has no such rights: it may not
// create, write, delete or rename inside a folder whose creator's security descriptor gave access to
// SYSTEM and Administrators only (kept in security.json under the root, for the next boot), nor
// in the system's folders (C:\Windows\ and the program files folders), except that it may
// create in C:\Windows\Temp\ and change what it made there.
void make_admin_only(const std::string& folderWinPath);
void forget_admin_only(const std::string& folderWinPath);
// The path is such a folder or lies inside one.
bool admin_only(const std::string& winPath);
enum class Owner { system, administrators, user };
Owner owner_of(const std::string& winPath);
bool user_may_create_in(const std::string& folderWinPath);
// Write, delete or rename the entry itself.
bool user_may_change(const std::string& winPath);
// Files in use: a loaded module's file cannot be deleted or overwritten.
void hold(const std::string& winPath);
void release(const std::string& winPath);
bool held(const std::string& winPath);
// A loaded module's file at or below the path.
bool held_within(const std::string& winPath);

}  // namespace simpc

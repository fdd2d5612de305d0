// The machine's disk: Windows paths over a host folder, plus what a host folder cannot hold
// (file attributes, folders that refuse writes, files held open by a loaded module).
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "simpc/paths.h"

namespace simpc {

// Windows path ("C:\a\b.txt", or relative to the current folder) -> host path under the root's
// C folder, read by path_names. nullopt for a path off the drive.
std::optional<std::filesystem::path> host_path(const std::string& winPath);
// Absolute Windows form of a path (relative ones taken from the current folder), without
// changing its case.
std::string full_path(const std::string& winPath);
std::string current_dir();          // ends with a backslash
void set_current_dir(const std::string& winPath);

// Attributes kept beside the host files (attributes.json under the root, so that a later run
// on the same root still has them), keyed by the case-folded full path. Values are the Windows
// FILE_ATTRIBUTE_* bits, FILE_ATTRIBUTE_DIRECTORY added for a folder; FILE_ATTRIBUTE_NORMAL (0x80)
// when none is set; 0xFFFFFFFF for a path that does not exist.
uint32_t attributes(const std::string& winPath);
void set_attributes(const std::string& winPath, uint32_t attributes);
void forget_attributes(const std::string& winPath);
// A folder inside which (at any depth) nothing can be created, written, deleted or changed
// (description: readOnly on a folder).
bool write_refused_in(const std::string& winPath);
void refuse_writes_in(const std::string& folderWinPath);
// Files in use: a loaded module's file cannot be deleted or overwritten.
void hold(const std::string& winPath);
void release(const std::string& winPath);
bool held(const std::string& winPath);

}  // namespace simpc

// Windows paths read as Windows reads them, apart from any disk: the description's parser needs
// this too, on both builds.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace simpc {

// A path read as Windows reads it: "\" and "/" both separate, repeated separators count once,
// "." goes, ".." takes off the last name and stops at the root. A relative path is taken from
// `currentDir` (a full path such as "C:\Tools\"). nullopt for another drive, a network or
// device path, or a character no name may hold (a NUL or another control character, < > : " | ? *).
struct PathNames {
    std::vector<std::string> names;  // the names below the drive's root
    bool climbed = false;            // a ".." met the root
};
std::optional<PathNames> path_names(const std::string& winPath, const std::string& currentDir);

}  // namespace simpc

#include "simpc/paths.h"

#include <algorithm>
#include <cctype>
#include <sstream>
#include <string_view>

namespace simpc {

namespace {

bool valid_name(const std::string& name) {
    return std::none_of(name.begin(), name.end(), [](unsigned char c) {
        return c < 0x20 || std::string_view("<>:\"|?*").find(static_cast<char>(c)) != std::string_view::npos;
    });
}

}  // namespace

std::optional<PathNames> path_names(const std::string& winPath, const std::string& currentDir) {
    std::string path = winPath;
    std::replace(path.begin(), path.end(), '/', '\\');
    const std::string current = currentDir.size() >= 2 ? currentDir.substr(2) : "\\";  // "\Tools\"
    if (path.size() >= 2 && path[1] == ':') {
        if (std::toupper(static_cast<unsigned char>(path[0])) != 'C') return std::nullopt;
        path = path.substr(2);
        if (path.empty() || path[0] != '\\') path = current + path;
    } else if (path.rfind("\\\\", 0) == 0) {
        return std::nullopt;  // a network or device path
    } else if (path.empty() || path[0] != '\\') {
        path = current + path;
    }
    PathNames result;
    std::istringstream names(path);
    for (std::string name; std::getline(names, name, '\\');) {
        if (!valid_name(name)) return std::nullopt;
        if (name.empty() || name == ".") continue;
        if (name != "..") {
            result.names.push_back(name);
        } else if (result.names.empty()) {
            result.climbed = true;  // Windows keeps the root
        } else {
            result.names.pop_back();
        }
    }
    return result;
}

}  // namespace simpc

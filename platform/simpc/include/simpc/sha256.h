// SHA-256 of what the programs load and start, so that a transcript shows which bytes ran.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace simpc {

// Lower-case hex digest.
std::string sha256(std::string_view bytes);
// The digest of a host file's bytes; nullopt when it cannot be read.
std::optional<std::string> sha256_of_file(const std::filesystem::path& file);

}  // namespace simpc

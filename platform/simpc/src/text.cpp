#include "simpc/text.h"

#include <algorithm>
#include <cctype>

namespace simpc {
namespace {

constexpr const char* kSeparators = "\\/:";

char folded(unsigned char c) {
    return static_cast<char>(std::tolower(c));
}

}  // namespace

std::string fold_case(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return folded(c); });
    return text;
}

bool same_ignoring_case(const std::string& a, const std::string& b) {
    return std::equal(a.begin(), a.end(), b.begin(), b.end(),
                      [](unsigned char x, unsigned char y) { return folded(x) == folded(y); });
}

std::string file_name_of(const std::string& path) {
    const auto separator = path.find_last_of(kSeparators);
    return separator == std::string::npos ? path : path.substr(separator + 1);
}

std::string folder_of(const std::string& path) {
    const auto separator = path.find_last_of(kSeparators);
    return separator == std::string::npos ? std::string() : path.substr(0, separator + 1);
}

}  // namespace simpc

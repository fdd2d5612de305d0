/*
 * Replaces a file by writing the text to a ".new" file beside it, flushing it, and only then
 * renaming it over the target, after creating any missing parent folders.
 */
#include <fstream>

#include "internal.h"

namespace simpc::internal {

void keep_file(const std::filesystem::path& file, const std::string& text) {
    std::filesystem::path beside = file;
    beside += ".new";
    std::filesystem::create_directories(file.parent_path());
    std::ofstream out(beside, std::ios::binary | std::ios::trunc);
    if (!(out << text).flush()) {
        throw std::filesystem::filesystem_error("cannot keep", beside, std::make_error_code(std::errc::io_error));
    }
    out.close();
    std::filesystem::rename(beside, file);
}

}  // namespace simpc::internal

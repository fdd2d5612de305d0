// Stand-in for the maker's PD flash tool "Flintgen.exe".
//
//   Flintgen ADDRESS PORT IMAGE W   writes IMAGE into the flash of the PD controller
//   Flintgen ADDRESS PORT V         reads the flash back and checks that it holds an image
//
// ADDRESS is the controller's bus address in hex ("0x40"), PORT 0 or 1, both digits only; IMAGE a
// file name. The tool reads its settings "PDcheck.ini" and "dummyByte.ini" and the image from its
// current folder. On the simulated PC the controller's flash is the file SIMPC_PD_FLASH names, and
// SIMPC_PD_FAULT makes the controller fail with that exit code (255 when the host's eight bits
// cannot carry it); without SIMPC_PD_FLASH no controller can be reached.
//
// Exit codes: 0 done, 1 bad arguments, 2 a file it reads is missing or bad, 3 no PD controller,
// 4 the flash cannot be written or holds no image.
#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

namespace {

constexpr size_t kFlashSize = 262144;
constexpr int kBadArguments = 1;
constexpr int kBadFile = 2;
constexpr int kNoController = 3;
constexpr int kFlashFailed = 4;
constexpr int kFaultNotCarried = 255;

struct Request {
    unsigned address = 0;
    unsigned port = 0;
    std::string image;           // set: write it; empty: verify
    std::string target;          // "PD controller at 0x40, port 1"
};

// Digits only: strtoul alone would also take blanks, a sign or a second "0x".
std::optional<unsigned> number(const std::string& text, int base, unsigned max) {
    const auto digit = [base](unsigned char c) { return base == 16 ? std::isxdigit(c) != 0 : std::isdigit(c) != 0; };
    if (text.empty() || text.size() > 8 || !std::all_of(text.begin(), text.end(), digit)) return std::nullopt;
    const unsigned long value = std::strtoul(text.c_str(), nullptr, base);
    if (value > max) return std::nullopt;
    return static_cast<unsigned>(value);
}

// The image is read from the current folder, so its name is a plain file name there.
bool plain_file_name(const std::string& name) {
    return !name.empty() && name != "." && name != ".." && name.find_first_of("/\\") == std::string::npos;
}

// The host's exit status keeps eight bits; a failure whose low byte is 0 must still fail.
int fault_exit_code(const char* fault) {
    const std::string text = fault;
    const bool numeric = !text.empty() && text.size() <= 11 &&
                         std::all_of(text.begin() + (text[0] == '-' ? 1 : 0), text.end(),
                                     [](unsigned char c) { return std::isdigit(c) != 0; });
    const int low = numeric ? static_cast<int>(std::strtoll(text.c_str(), nullptr, 10) & 0xFF) : 0;
    return low != 0 ? low : kFaultNotCarried;
}

std::optional<Request> parse(const std::vector<std::string>& args) {
    const bool write = args.size() == 4 && args[3] == "W";
    const bool verify = args.size() == 3 && args[2] == "V";
    if ((!write && !verify) || !args[0].starts_with("0x")) return std::nullopt;
    const auto address = number(args[0].substr(2), 16, 0x7F);
    const auto port = number(args[1], 10, 1);
    if (!address || !port) return std::nullopt;
    Request request;
    request.address = *address;
    request.port = *port;
    if (write) {
        if (!plain_file_name(args[2])) return std::nullopt;
        request.image = args[2];
    }
    char target[64];
    std::snprintf(target, sizeof target, "PD controller at 0x%02X, port %u", request.address, request.port);
    request.target = target;
    return request;
}

// The platform's names ignore case; a host folder's do not.
std::filesystem::path in_current_folder(const std::string& name) {
    const auto same = [&](const std::string& other) {
        return std::equal(name.begin(), name.end(), other.begin(), other.end(),
                          [](unsigned char a, unsigned char b) { return std::tolower(a) == std::tolower(b); });
    };
    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator(".", ec)) {
        if (same(entry.path().filename().string())) return entry.path();
    }
    return name;
}

std::optional<std::string> read_file(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return std::nullopt;
    std::ostringstream content;
    content << in.rdbuf();
    return content.str();
}

uint32_t crc32(const std::string& data) {
    uint32_t crc = 0xFFFFFFFFu;
    for (const unsigned char byte : data) {
        crc ^= byte;
        for (int bit = 0; bit < 8; ++bit) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
    }
    return ~crc;
}

std::string hex32(uint32_t value) {
    char text[16];
    std::snprintf(text, sizeof text, "%08X", value);
    return text;
}

int fail(int code, const std::string& message) {
    std::cerr << "Flintgen: " << message << std::endl;
    return code;
}

// "PDcheck.ini": six switches, 0 or 1, one a line, CR LF between them.
bool check_settings_ok(const std::string& text) {
    std::vector<std::string> lines;
    for (size_t begin = 0;;) {
        const size_t end = text.find("\r\n", begin);
        lines.push_back(text.substr(begin, end == std::string::npos ? end : end - begin));
        if (end == std::string::npos) break;
        begin = end + 2;
    }
    if (lines.size() != 6) return false;
    for (const std::string& line : lines) {
        if (line != "0" && line != "1") return false;
    }
    return true;
}

int read_settings() {
    const auto check = read_file(in_current_folder("PDcheck.ini"));
    if (!check || !check_settings_ok(*check)) return fail(kBadFile, "PDcheck.ini is missing or not six lines of 0 or 1");
    const auto dummy = read_file(in_current_folder("dummyByte.ini"));
    if (!dummy || *dummy != "0") return fail(kBadFile, "dummyByte.ini is missing or does not hold 0");
    std::cout << "Settings read: PDcheck.ini, dummyByte.ini" << std::endl;
    return 0;
}

int write_flash(const std::filesystem::path& flash, const std::string& image, const Request& request) {
    std::cout << request.target << ": erasing" << std::endl;
    std::error_code ignored;
    std::filesystem::create_directories(flash.parent_path(), ignored);
    std::ofstream out(flash, std::ios::binary | std::ios::trunc);
    for (size_t done = 0; out && done < image.size(); done += kFlashSize / 4) {
        out.write(image.data() + done, static_cast<std::streamsize>(kFlashSize / 4));
        std::cout << request.target << ": written " << done + kFlashSize / 4 << " of " << kFlashSize
                  << " bytes" << std::endl;
    }
    out.close();
    if (!out) return fail(kFlashFailed, request.target + ": the flash cannot be written");
    std::cout << request.target << ": image written, CRC-32 " << hex32(crc32(image)) << std::endl;
    return 0;
}

int verify_flash(const std::filesystem::path& flash, const Request& request) {
    std::cout << request.target << ": reading the flash" << std::endl;
    const auto content = read_file(flash);
    if (!content || content->size() != kFlashSize || content->find_first_not_of('\xFF') == std::string::npos) {
        return fail(kFlashFailed, request.target + ": the flash holds no image");
    }
    std::cout << request.target << ": flash verified, CRC-32 " << hex32(crc32(*content)) << std::endl;
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    std::cout << "Flintgen PD flash tool (stand-in)" << std::endl;
    const auto request = parse(std::vector<std::string>(argv + std::min(argc, 1), argv + argc));
    if (!request) {
        return fail(kBadArguments, "usage: Flintgen ADDRESS PORT IMAGE W | Flintgen ADDRESS PORT V");
    }
    if (const int error = read_settings()) return error;
    std::string image;
    if (!request->image.empty()) {
        const auto content = read_file(in_current_folder(request->image));
        if (!content || content->size() != kFlashSize) {
            return fail(kBadFile, request->image + " is missing or not " + std::to_string(kFlashSize) + " bytes");
        }
        image = *content;
        std::cout << "Image " << request->image << ": " << image.size() << " bytes, CRC-32 "
                  << hex32(crc32(image)) << std::endl;
    }
    const char* flash = std::getenv("SIMPC_PD_FLASH");
    if (!flash) return fail(kNoController, "no PD controller present");
    if (const char* fault = std::getenv("SIMPC_PD_FAULT")) {
        return fail(fault_exit_code(fault), request->target + " does not answer");
    }
    return image.empty() ? verify_flash(flash, *request) : write_flash(flash, image, *request);
}

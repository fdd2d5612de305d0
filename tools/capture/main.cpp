// velt-capture: writes the description of the machine it runs on (to a file, or `-` for standard
// output) for the simulated PC to replay, and a summary line per section on standard error.
#include <iostream>
#include <string>

#include "MachineReader.h"
#include "winplat.h"

namespace {

constexpr int kExitUsage = 1;
constexpr int kExitNotWritten = 2;

// The description is written under this name beside the target, then renamed over it.
constexpr char kPartSuffix[] = ".partial";

std::string failed(const char* call, DWORD error) {
    return std::string(call) + " failed with error " + std::to_string(error);
}

// Why the target may not be replaced; empty when it may. A link there is somebody's, and the
// rename would put the file in its place.
std::string target_refusal(const std::string& target) {
    const DWORD attributes = GetFileAttributesA(target.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) {
        const DWORD error = GetLastError();
        return error == ERROR_FILE_NOT_FOUND ? std::string() : failed("GetFileAttributesA", error);
    }
    if (attributes & FILE_ATTRIBUTE_REPARSE_POINT) return "it is a link, which velt-capture neither follows nor replaces";
    if (attributes & FILE_ATTRIBUTE_DIRECTORY) return "it is a folder";
    return {};
}

// Through the platform, so that the host build writes onto the simulated PC's disk. Whatever
// fails, an earlier file at the target stays whole; empty when written, else why not.
std::string write_replacing(const std::string& target, const std::string& text) {
    if (std::string why = target_refusal(target); !why.empty()) return why;
    const std::string part = target + kPartSuffix;
    winplat::unique_hfile file(
        CreateFileA(part.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file) {
        const DWORD error = GetLastError();
        return error == ERROR_FILE_EXISTS ? part + " is there already (delete it if an earlier capture left it)"
                                          : failed("CreateFileA", error);
    }
    std::string why;
    DWORD written = 0;
    if (!WriteFile(file.get(), text.data(), static_cast<DWORD>(text.size()), &written, nullptr) ||
        written != text.size()) {
        why = failed("WriteFile", GetLastError());
    }
    file.reset();
    if (why.empty()) {
        if (MoveFileExA(part.c_str(), target.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) return {};
        why = failed("MoveFileExA", GetLastError());
    }
    DeleteFileA(part.c_str());
    return why;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::cerr << "usage: velt-capture FILE   (or - for standard output)" << std::endl;
        return kExitUsage;
    }
    const capture::Capture machine = ReadMachine();
    const std::string text = capture::description_text(machine);
    const std::string target = argv[1];
    if (target == "-") {
        std::cout << text << std::flush;
    } else if (const std::string why = write_replacing(target, text); !why.empty()) {
        std::cerr << "velt-capture: " << target << " not written: " << why << std::endl;
        return kExitNotWritten;
    }
    for (const std::string& line : capture::summary_lines(machine)) std::cerr << line << "\n";
    std::cerr << std::flush;
    return 0;
}

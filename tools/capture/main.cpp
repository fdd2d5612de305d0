// velt-capture: writes the description of the machine it runs on (to a file, or `-` for standard
// output) for the simulated PC to replay, and a summary line per section on standard error.
#include <iostream>
#include <string>

#include "MachineReader.h"
#include "winplat.h"

namespace {

constexpr int kExitUsage = 1;
constexpr int kExitNotWritten = 2;

// Through the platform, so that the host build writes onto the simulated PC's disk.
bool bWriteFile(const char* pszPath, const std::string& text) {
    const winplat::unique_hfile file(
        CreateFileA(pszPath, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file) return false;
    DWORD written = 0;
    return WriteFile(file.get(), text.data(), static_cast<DWORD>(text.size()), &written, nullptr) &&
           written == text.size();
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
    } else if (!bWriteFile(argv[1], text)) {
        std::cerr << "velt-capture: cannot write " << target << " (error " << GetLastError() << ")" << std::endl;
        return kExitNotWritten;
    }
    for (const std::string& line : capture::summary_lines(machine)) std::cerr << line << "\n";
    std::cerr << std::flush;
    return 0;
}

// The host start of a GUI program: the simulated PC around WinMain.
#include <string>

#include "hostwin/testing.h"
#include "winplat.h"

int main(int argc, char** argv) {
    constexpr int kShowNormal = 1;  // SW_SHOWNORMAL, as a program started from the shell gets it
    std::string commandLine = hostwin::command_line_text(argc, argv);
    return hostwin::run_program(argv[0], [&] {
        return WinMain(GetModuleHandleA(nullptr), nullptr, commandLine.data(), kShowNormal);
    });
}

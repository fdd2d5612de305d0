// The host start of a console program: the simulated PC around the program's own main.
#include "hostwin/testing.h"
#include "winplat/console_entry.h"

int winplat_console_entry(int argc, char** argv) {
    return hostwin::run_program(argv[0], [&] { return winplat_program_main(argc, argv); });
}

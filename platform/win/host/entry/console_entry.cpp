// The host start of a console program: the simulated PC around the program's own main, which the
// build renames to winplat_program_main.
#include "hostwin/testing.h"

int winplat_program_main(int argc, char** argv);

int main(int argc, char** argv) {
    return hostwin::run_program(argv[0], [&] { return winplat_program_main(argc, argv); });
}

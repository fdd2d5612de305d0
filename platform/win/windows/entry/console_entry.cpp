// The Windows start of a console program: its own main, with an exception that escapes it ended as
// on the host.
#include <cstdio>
#include <string>

#include "winplat/abnormal_end.h"
#include "winplat/console_entry.h"

int winplat_console_entry(int argc, char** argv) {
    return winplat::run_guarded(argv[0], [&] { return winplat_program_main(argc, argv); }, [](const std::string& line) {
        std::fprintf(stderr, "%s\n", line.c_str());
        return winplat::kAbnormalEndCode;
    });
}

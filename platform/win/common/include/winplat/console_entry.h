// The start of a console program, which keeps its own main. Its link wraps main
// (cmake/Resources.cmake): the C runtime's call of main reaches the platform's entry, which runs the
// program's main under the linker's name for it. The labels keep those names out of C++.
#pragma once

extern "C" {
// The platform's entry, called by the C runtime in place of main.
int winplat_console_entry(int argc, char** argv) __asm__("__wrap_main");
// The program's own main.
int winplat_program_main(int argc, char** argv) __asm__("__real_main");
}

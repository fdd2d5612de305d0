// The C run-time library's functions that the programs call beyond the standard library.
#pragma once

#include <cerrno>

#include "hostwin/types.h"

// Tests a file or folder: mode 0 existence, 2 writing, 4 reading, 6 both. 0 when allowed, else
// -1 with errno ENOENT (absent) or EACCES (a read-only file asked for writing); EINVAL for
// another mode.
int _access(const char* path, int mode);

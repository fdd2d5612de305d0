#include "winplat.h"
#include "simpc/disk.h"
#include "simpc/text.h"

int _access(const char* path, int mode) {
    if (path == nullptr || (mode & ~6) != 0) {
        errno = EINVAL;
        return -1;
    }
    const DWORD attributes = simpc::attributes(simpc::text_from_ansi(path));
    if (attributes == INVALID_FILE_ATTRIBUTES) {
        errno = ENOENT;
        return -1;
    }
    // The run-time library looks at the read-only attribute only.
    const bool readOnlyFile = (attributes & FILE_ATTRIBUTE_READONLY) && !(attributes & FILE_ATTRIBUTE_DIRECTORY);
    if ((mode & 2) != 0 && readOnlyFile) {
        errno = EACCES;
        return -1;
    }
    return 0;
}

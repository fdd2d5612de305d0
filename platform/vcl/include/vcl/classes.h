// Streams over the program's resources and the exceptions they raise.
#pragma once

#include "winplat.h"

#include "vcl/sysutils.h"

class EResNotFound : public Exception {
public:
    using Exception::Exception;
};

class EStreamError : public Exception {
public:
    using Exception::Exception;
};

class EFileStreamError : public EStreamError {
public:
    using EStreamError::EStreamError;
};

class EFCreateError : public EFileStreamError {
public:
    using EFileStreamError::EFileStreamError;
};

class EWriteError : public EStreamError {
public:
    using EStreamError::EStreamError;
};

// A resource of a module, read in place.
class TResourceStream {
public:
    // Opens the resource `resName` of type `resType` (names compare without regard to case);
    // raises EResNotFound when the module has none.
    TResourceStream(HINSTANCE instance, const char* resName, const char* resType);

    // Writes the whole resource to `fileName`, replacing a file of that name. Raises EFCreateError
    // when the file cannot be created and EWriteError when it cannot be written.
    void SaveToFile(const char* fileName) const;

private:
    const void* memory_ = nullptr;
    DWORD size_ = 0;
};

// The framework's exceptions and the file class that raises them.
#pragma once

#include "afx/string.h"

class CException {
public:
    virtual ~CException() = default;
    // The text the framework shows for it.
    virtual CString ReportText() const = 0;
    // Shows the framework's report (message box with OK and the exclamation icon).
    void ReportError() const;
};

class CFileException : public CException {
public:
    enum Cause { none = 0, genericException, fileNotFound, badPath, tooManyOpenFiles,
                 accessDenied, invalidFile, removeCurrentDir, directoryFull, badSeek,
                 hardIO, sharingViolation, lockViolation, diskFull, endOfFile };
    CFileException(int cause, LONG osError, const char* fileName);
    CString ReportText() const override;
    int m_cause;
    LONG m_lOsError;
    CString m_strFileName;
};

// A file opened by path; opening failures raise CFileException.
class CFile {
public:
    enum OpenFlags : UINT {
        modeRead = 0x0000, modeWrite = 0x0001, modeReadWrite = 0x0002,
        shareCompat = 0x0000, shareExclusive = 0x0010, shareDenyWrite = 0x0020,
        shareDenyRead = 0x0030, shareDenyNone = 0x0040,
        modeNoTruncate = 0x0800, modeCreate = 0x1000, typeBinary = 0x8000,
        // Ours, beside the os... flags: a link at the name is opened itself, never followed.
        osOpenReparsePoint = 0x100000
    };
    CFile() = default;
    CFile(const char* fileName, UINT openFlags);  // raises CFileException
    ~CFile();
    CFile(const CFile&) = delete;
    CFile& operator=(const CFile&) = delete;

    // Returns FALSE and fills `error` (when given) instead of raising.
    BOOL Open(const char* fileName, UINT openFlags, CFileException* error = nullptr);
    void Write(const void* buffer, UINT count);   // raises CFileException
    UINT Read(void* buffer, UINT count);          // raises CFileException
    ULONGLONG GetLength() const;
    void Close();
    HANDLE m_hFile = INVALID_HANDLE_VALUE;

private:
    CString fileName_;
};

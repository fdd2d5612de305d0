#include "afx/exceptions.h"

#include "afx/app.h"

namespace {

// The file's name goes between the two parts.
struct CauseText {
    int cause;
    const char* before;
    const char* after;
};

constexpr CauseText kCauseTexts[] = {
    {CFileException::fileNotFound, "", " was not found."},
    {CFileException::badPath, "", " contains an incorrect path."},
    {CFileException::tooManyOpenFiles, "", " could not be opened because there are too many open files."},
    {CFileException::accessDenied, "Access to ", " was denied."},
    {CFileException::invalidFile, "An invalid file handle was used for ", "."},
    {CFileException::diskFull, "The disk is full while accessing ", "."},
    {CFileException::sharingViolation, "Sharing violation while accessing ", "."},
    {CFileException::lockViolation, "Lock violation while accessing ", "."},
    {CFileException::hardIO, "A hardware I/O error was reported while accessing ", "."},
    {CFileException::endOfFile, "An attempt was made to access ", " past its end."},
};

int nCauseOfOsError(DWORD osError) {
    switch (osError) {
        case ERROR_FILE_NOT_FOUND: return CFileException::fileNotFound;
        case ERROR_PATH_NOT_FOUND: return CFileException::badPath;
        case ERROR_ACCESS_DENIED: return CFileException::accessDenied;
        case ERROR_INVALID_HANDLE: return CFileException::invalidFile;
        case ERROR_SHARING_VIOLATION: return CFileException::sharingViolation;
        default: return CFileException::genericException;
    }
}

[[noreturn]] void vThrowOsError(DWORD osError, const CString& fileName) {
    throw CFileException(nCauseOfOsError(osError), static_cast<LONG>(osError), fileName);
}

DWORD dwDesiredAccess(UINT openFlags) {
    switch (openFlags & 0x3) {
        case CFile::modeWrite: return GENERIC_WRITE;
        case CFile::modeReadWrite: return GENERIC_READ | GENERIC_WRITE;
        default: return GENERIC_READ;
    }
}

// The compatibility mode is the exclusive one on this platform.
DWORD dwShareMode(UINT openFlags) {
    switch (openFlags & 0x70) {
        case CFile::shareDenyWrite: return FILE_SHARE_READ;
        case CFile::shareDenyRead: return FILE_SHARE_WRITE;
        case CFile::shareDenyNone: return FILE_SHARE_READ | FILE_SHARE_WRITE;
        default: return 0;
    }
}

DWORD dwCreationDisposition(UINT openFlags) {
    if ((openFlags & CFile::modeCreate) == 0) {
        return OPEN_EXISTING;
    }
    return (openFlags & CFile::modeNoTruncate) ? OPEN_ALWAYS : CREATE_ALWAYS;
}

}  // namespace

void CException::ReportError() const {
    AfxMessageBox(ReportText(), MB_OK | MB_ICONEXCLAMATION);
}

CFileException::CFileException(int cause, LONG osError, const char* fileName)
    : m_cause(cause), m_lOsError(osError), m_strFileName(fileName) {}

CString CFileException::ReportText() const {
    CString text;
    for (const CauseText& entry : kCauseTexts) {
        if (entry.cause == m_cause) {
            text.Format("%s%s%s", entry.before, m_strFileName.GetString(), entry.after);
            return text;
        }
    }
    text.Format("An unexpected error occurred while accessing %s.", m_strFileName.GetString());
    return text;
}

CFile::CFile(const char* fileName, UINT openFlags) {
    CFileException error(CFileException::none, 0, fileName);
    if (!Open(fileName, openFlags, &error)) {
        throw error;
    }
}

CFile::~CFile() {
    if (m_hFile != INVALID_HANDLE_VALUE) {
        CloseHandle(m_hFile);
    }
}

BOOL CFile::Open(const char* fileName, UINT openFlags, CFileException* error) {
    if (m_hFile != INVALID_HANDLE_VALUE) {
        Close();
    }
    fileName_ = fileName;
    const DWORD dwFlags = (openFlags & osOpenReparsePoint) ? FILE_FLAG_OPEN_REPARSE_POINT : 0;
    HANDLE file = CreateFileA(fileName, dwDesiredAccess(openFlags), dwShareMode(openFlags), nullptr,
                              dwCreationDisposition(openFlags), FILE_ATTRIBUTE_NORMAL | dwFlags, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        const DWORD osError = GetLastError();
        if (error) {
            error->m_cause = nCauseOfOsError(osError);
            error->m_lOsError = static_cast<LONG>(osError);
            error->m_strFileName = fileName_;
        }
        return FALSE;
    }
    m_hFile = file;
    return TRUE;
}

void CFile::Write(const void* buffer, UINT count) {
    DWORD written = 0;
    if (!WriteFile(m_hFile, buffer, count, &written, nullptr)) {
        vThrowOsError(GetLastError(), fileName_);
    }
    if (written != count) {
        throw CFileException(CFileException::diskFull, 0, fileName_);
    }
}

UINT CFile::Read(void* buffer, UINT count) {
    DWORD read = 0;
    if (!ReadFile(m_hFile, buffer, count, &read, nullptr)) {
        vThrowOsError(GetLastError(), fileName_);
    }
    return read;
}

ULONGLONG CFile::GetLength() const {
    DWORD high = 0;
    const DWORD low = GetFileSize(m_hFile, &high);
    if (low == INVALID_FILE_SIZE) {
        const DWORD osError = GetLastError();
        if (osError != ERROR_SUCCESS) {
            vThrowOsError(osError, fileName_);
        }
    }
    return (static_cast<ULONGLONG>(high) << 32) | low;
}

void CFile::Close() {
    const HANDLE file = m_hFile;
    m_hFile = INVALID_HANDLE_VALUE;
    if (file != INVALID_HANDLE_VALUE && !CloseHandle(file)) {
        vThrowOsError(GetLastError(), fileName_);
    }
}

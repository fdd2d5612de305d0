// Files and folders of the simulated disk, with the platform's rules on attributes, files in use
// and sharing.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <map>
#include <optional>
#include <utility>

#include "handles.h"
#include "kernel_internal.h"
#include "simpc/disk.h"
#include "simpc/processes.h"
#include "simpc/simpc.h"
#include "simpc/text.h"
#include "simpc/transcript.h"
#include "simpc/unique.h"

namespace fs = std::filesystem;

namespace hostwin {

DWORD missing_error(const std::string& winPath) {
    const auto host = simpc::host_path(winPath);
    std::error_code ignored;
    return host && fs::is_directory(host->parent_path(), ignored) ? ERROR_FILE_NOT_FOUND : ERROR_PATH_NOT_FOUND;
}

DWORD copy_or_need(const std::string& text, LPSTR buffer, DWORD size) {
    const std::string ansi = simpc::ansi_from_text(text);
    if (buffer == nullptr || size <= ansi.size()) return static_cast<DWORD>(ansi.size() + 1);
    std::memcpy(buffer, ansi.c_str(), ansi.size() + 1);
    return static_cast<DWORD>(ansi.size());
}

AnsiPath path_from_ansi(LPCSTR name, PathLimit limit) {
    const std::string_view ansi = name;
    AnsiPath path{simpc::text_from_ansi(ansi), ERROR_SUCCESS};
    std::u16string full = simpc::utf16_from_utf8(simpc::full_path(path.text));
    if (full.size() > 3 && full.back() == u'\\') full.pop_back();
    if (ansi.size() >= MAX_PATH) {
        path.tooLong = ERROR_FILENAME_EXCED_RANGE;
    } else if (full.size() >= limit.fullPath) {
        path.tooLong = limit.error;
    }
    return path;
}

}  // namespace hostwin

namespace {

using hostwin::fail;

constexpr DWORD kSettableAttributes = FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM |
                                      FILE_ATTRIBUTE_ARCHIVE | FILE_ATTRIBUTE_TEMPORARY;

void record_file(const char* op, const std::string& path, DWORD error, nlohmann::json details = nlohmann::json::object()) {
    nlohmann::json event = {{"ev", "file"}, {"op", op}, {"path", path}, {"ok", error == ERROR_SUCCESS}};
    if (error != ERROR_SUCCESS) event["error"] = error;
    event.update(details);
    simpc::record(std::move(event));
}

std::string key_of(const std::string& fullPath) {
    return simpc::fold_case(fullPath);
}

class OpenFile;

// Files open through handles, by key, for the sharing rules.
std::multimap<std::string, const OpenFile*>& open_files() {
    static std::multimap<std::string, const OpenFile*> files;
    return files;
}

class OpenFile : public hostwin::KernelObject {
public:
    // `emptied`: created or truncated by the opening, which the first write (or the close)
    // records.
    // `path` as the program named it, `at` where it led.
    OpenFile(simpc::unique_fd fd, std::string path, const std::string& at, DWORD access, DWORD share, bool emptied)
        : fd_(std::move(fd)), path_(std::move(path)), key_(key_of(at)), access_(access), share_(share), unrecorded_(emptied) {
        entry_ = open_files().emplace(key_, this);
    }
    ~OpenFile() override {
        if (unrecorded_ && simpc::booted()) record_written();
        open_files().erase(entry_);
    }
    OpenFile(const OpenFile&) = delete;
    OpenFile& operator=(const OpenFile&) = delete;

    int fd() const { return fd_.get(); }
    DWORD access() const { return access_; }
    DWORD share() const { return share_; }
    void record_written(DWORD error = ERROR_SUCCESS) {
        record_file("write", path_, error, {{"size", size()}});
        unrecorded_ = false;
    }
    uint64_t size() const {
        struct stat info {};
        return ::fstat(fd_.get(), &info) == 0 ? static_cast<uint64_t>(info.st_size) : 0;
    }

private:
    simpc::unique_fd fd_;
    std::string path_;
    std::string key_;
    DWORD access_;
    DWORD share_;
    bool unrecorded_;
    std::multimap<std::string, const OpenFile*>::iterator entry_;
};

// A path as the calls see it: its full Windows form as named, where it leads (links on the way
// followed, and the last one as `last` says) and where that lies on the host.
struct Target {
    Target(LPCSTR ansiName, simpc::LastLink last, hostwin::PathLimit limit = hostwin::kFilePathLimit)
        : Target(hostwin::path_from_ansi(ansiName, limit), last) {}
    Target(const hostwin::AnsiPath& name, simpc::LastLink last)
        : path(simpc::full_path(name.text)), tooLong(name.tooLong) {
        if (tooLong != ERROR_SUCCESS) return;
        at = simpc::resolved_path(name.text, last);
        host = simpc::host_path(name.text, last);
        const DWORD bits = at ? simpc::attributes(*at) : INVALID_FILE_ATTRIBUTES;
        exists = bits != INVALID_FILE_ATTRIBUTES;
        folder = exists && (bits & FILE_ATTRIBUTE_DIRECTORY);
        link = exists && (bits & FILE_ATTRIBUTE_REPARSE_POINT);
    }
    bool parent_exists() const {
        std::error_code ignored;
        return host && fs::is_directory(fs::symlink_status(host->parent_path(), ignored));
    }
    // Why the file may not be changed or removed: the folder refuses writes, a loaded module
    // holds it, or it is read-only.
    DWORD change_refusal() const {
        if (!at) return ERROR_PATH_NOT_FOUND;
        const bool locked = exists && (simpc::held(*at) || (simpc::attributes(*at) & FILE_ATTRIBUTE_READONLY));
        return simpc::write_refused_in(*at) || locked ? ERROR_ACCESS_DENIED : ERROR_SUCCESS;
    }

    std::string path;
    DWORD tooLong;  // the call refuses the name as too long: nothing is looked up
    std::optional<std::string> at;
    std::optional<fs::path> host;
    bool exists = false;
    bool folder = false;
    bool link = false;
};

DWORD open_error(const Target& t, DWORD access, DWORD share, DWORD disposition, DWORD flags) {
    if (t.tooLong != ERROR_SUCCESS) return t.tooLong;
    if (!t.host) return ERROR_PATH_NOT_FOUND;
    if (!t.exists) {
        if (disposition == OPEN_EXISTING || disposition == TRUNCATE_EXISTING) return hostwin::missing_error(t.path);
        if (!t.parent_exists()) return ERROR_PATH_NOT_FOUND;
        return t.change_refusal();
    }
    // A folder, or a link opened itself: the simulated PC keeps no data of a link to give.
    if (t.folder || t.link) return ERROR_ACCESS_DENIED;
    if (disposition == CREATE_NEW) return ERROR_FILE_EXISTS;
    if (disposition == TRUNCATE_EXISTING && !(access & GENERIC_WRITE)) return ERROR_INVALID_PARAMETER;
    const bool changes = (access & GENERIC_WRITE) || disposition == CREATE_ALWAYS || disposition == TRUNCATE_EXISTING;
    if (changes && t.change_refusal() != ERROR_SUCCESS) return ERROR_ACCESS_DENIED;
    // A hidden or system file is replaced only by one that keeps those attributes.
    const DWORD kept = simpc::attributes(*t.at) & (FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM);
    if (disposition == CREATE_ALWAYS && (kept & ~flags) != 0) return ERROR_ACCESS_DENIED;
    if (!hostwin::sharing_allows(*t.at, access, share)) return ERROR_SHARING_VIOLATION;
    return ERROR_SUCCESS;
}

int host_open_flags(DWORD access, bool creates, bool truncates) {
    const bool read = (access & GENERIC_READ) != 0;
    const bool write = (access & GENERIC_WRITE) != 0;
    // The host follows no link: one planted after the walk fails the opening.
    int flags = O_CLOEXEC | O_NOFOLLOW | (read && write ? O_RDWR : write ? O_WRONLY : O_RDONLY);
    if (creates) flags |= O_CREAT | O_EXCL;
    if (truncates) flags |= O_TRUNC;
    return flags;
}

DWORD error_of_errno(int error) {
    switch (error) {
    case ENOENT:
    case ENOTDIR:
        return ERROR_PATH_NOT_FOUND;
    case EEXIST:
        return ERROR_FILE_EXISTS;
    default:
        return ERROR_ACCESS_DENIED;
    }
}

}  // namespace

namespace hostwin {

bool sharing_allows(const std::string& at, DWORD access, DWORD share) {
    const auto [first, last] = open_files().equal_range(key_of(at));
    return std::all_of(first, last, [&](const auto& item) {
        const OpenFile& open = *item.second;
        return !((access & GENERIC_READ) && !(open.share() & FILE_SHARE_READ)) &&
               !((access & GENERIC_WRITE) && !(open.share() & FILE_SHARE_WRITE)) &&
               !((open.access() & GENERIC_READ) && !(share & FILE_SHARE_READ)) &&
               !((open.access() & GENERIC_WRITE) && !(share & FILE_SHARE_WRITE));
    });
}

bool deletable_while_open(const std::string& at) {
    const auto [first, last] = open_files().equal_range(key_of(at));
    return std::all_of(first, last, [](const auto& item) { return (item.second->share() & FILE_SHARE_DELETE) != 0; });
}

bool open_within(const std::string& at) {
    const std::string key = key_of(at);
    return std::any_of(open_files().begin(), open_files().end(), [&](const auto& item) {
        return item.first == key || item.first.rfind(key + "\\", 0) == 0;
    });
}

}  // namespace hostwin

HANDLE WINAPI CreateFileA(LPCSTR lpFileName, DWORD dwDesiredAccess, DWORD dwShareMode, LPSECURITY_ATTRIBUTES,
                          DWORD dwCreationDisposition, DWORD dwFlagsAndAttributes, HANDLE) {
    if (lpFileName == nullptr || dwCreationDisposition < CREATE_NEW || dwCreationDisposition > TRUNCATE_EXISTING) {
        return fail(ERROR_INVALID_PARAMETER, INVALID_HANDLE_VALUE);
    }
    const bool linkItself = (dwFlagsAndAttributes & FILE_FLAG_OPEN_REPARSE_POINT) != 0;
    const Target target(lpFileName, linkItself ? simpc::LastLink::itself : simpc::LastLink::follow);
    const bool creates = !target.exists && dwCreationDisposition != OPEN_EXISTING &&
                         dwCreationDisposition != TRUNCATE_EXISTING;
    const bool truncates = target.exists && (dwCreationDisposition == CREATE_ALWAYS ||
                                             dwCreationDisposition == TRUNCATE_EXISTING);
    const bool changes = creates || truncates || (dwDesiredAccess & GENERIC_WRITE);
    DWORD error = open_error(target, dwDesiredAccess, dwShareMode, dwCreationDisposition, dwFlagsAndAttributes);
    simpc::unique_fd fd(error != ERROR_SUCCESS
              ? -1
              : ::open(target.host->c_str(), host_open_flags(dwDesiredAccess, creates, truncates), 0644));
    if (error == ERROR_SUCCESS && fd.get() < 0) error = error_of_errno(errno);
    if (error != ERROR_SUCCESS) {
        if (changes) record_file("write", target.path, error);
        return fail(error, INVALID_HANDLE_VALUE);
    }
    if (creates || dwCreationDisposition == CREATE_ALWAYS) {
        simpc::set_attributes(*target.at, (dwFlagsAndAttributes & kSettableAttributes) | FILE_ATTRIBUTE_ARCHIVE);
    }
    HANDLE handle = hostwin::add_handle(std::make_shared<OpenFile>(std::move(fd), target.path, *target.at, dwDesiredAccess,
                                                                   dwShareMode, creates || truncates));
    const bool alreadyThere = target.exists && (dwCreationDisposition == CREATE_ALWAYS || dwCreationDisposition == OPEN_ALWAYS);
    SetLastError(alreadyThere ? ERROR_ALREADY_EXISTS : ERROR_SUCCESS);
    return handle;
}

BOOL WINAPI ReadFile(HANDLE hFile, LPVOID lpBuffer, DWORD nNumberOfBytesToRead, LPDWORD lpNumberOfBytesRead,
                     LPOVERLAPPED) {
    if (lpNumberOfBytesRead != nullptr) *lpNumberOfBytesRead = 0;
    const auto file = hostwin::find_handle_as<OpenFile>(hFile);
    if (!file) return fail(ERROR_INVALID_HANDLE, FALSE);
    if (!(file->access() & GENERIC_READ)) return fail(ERROR_ACCESS_DENIED, FALSE);
    auto* bytes = static_cast<char*>(lpBuffer);
    DWORD done = 0;
    while (done < nNumberOfBytesToRead) {
        const ssize_t n = ::read(file->fd(), bytes + done, nNumberOfBytesToRead - done);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return fail(ERROR_READ_FAULT, FALSE);
        if (n == 0) break;
        done += static_cast<DWORD>(n);
    }
    if (lpNumberOfBytesRead != nullptr) *lpNumberOfBytesRead = done;
    return TRUE;
}

BOOL WINAPI WriteFile(HANDLE hFile, LPCVOID lpBuffer, DWORD nNumberOfBytesToWrite, LPDWORD lpNumberOfBytesWritten,
                      LPOVERLAPPED) {
    if (lpNumberOfBytesWritten != nullptr) *lpNumberOfBytesWritten = 0;
    const auto file = hostwin::find_handle_as<OpenFile>(hFile);
    if (!file) return fail(ERROR_INVALID_HANDLE, FALSE);
    if (!(file->access() & GENERIC_WRITE)) return fail(ERROR_ACCESS_DENIED, FALSE);
    const auto* bytes = static_cast<const char*>(lpBuffer);
    DWORD done = 0;
    while (done < nNumberOfBytesToWrite) {
        const ssize_t n = ::write(file->fd(), bytes + done, nNumberOfBytesToWrite - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            // A full host disk (or file size limit) is the platform's full disk, and the write
            // is recorded as failed rather than left for the close to record as done.
            const DWORD error = n < 0 && (errno == ENOSPC || errno == EFBIG) ? ERROR_DISK_FULL : ERROR_WRITE_FAULT;
            file->record_written(error);
            return fail(error, FALSE);
        }
        done += static_cast<DWORD>(n);
    }
    file->record_written();
    if (lpNumberOfBytesWritten != nullptr) *lpNumberOfBytesWritten = done;
    return TRUE;
}

DWORD WINAPI GetFileSize(HANDLE hFile, LPDWORD lpFileSizeHigh) {
    const auto file = hostwin::find_handle_as<OpenFile>(hFile);
    if (!file) return fail(ERROR_INVALID_HANDLE, INVALID_FILE_SIZE);
    const uint64_t size = file->size();
    if (lpFileSizeHigh != nullptr) *lpFileSizeHigh = static_cast<DWORD>(size >> 32);
    // A size whose low part is all ones is told from a failure by the cleared last error.
    SetLastError(ERROR_SUCCESS);
    return static_cast<DWORD>(size);
}

BOOL WINAPI GetFileSizeEx(HANDLE hFile, PLARGE_INTEGER lpFileSize) {
    const auto file = hostwin::find_handle_as<OpenFile>(hFile);
    if (!file) return fail(ERROR_INVALID_HANDLE, FALSE);
    lpFileSize->QuadPart = static_cast<LONGLONG>(file->size());
    return TRUE;
}

BOOL WINAPI CloseHandle(HANDLE hObject) {
    return hostwin::remove_handle(hObject) ? TRUE : fail(ERROR_INVALID_HANDLE, FALSE);
}

// A descriptor that gives SYSTEM and Administrators alone access makes the folder admin-only from
// its creation on.
BOOL WINAPI CreateDirectoryA(LPCSTR lpPathName, LPSECURITY_ATTRIBUTES lpSecurityAttributes) {
    if (lpPathName == nullptr) return fail(ERROR_INVALID_PARAMETER, FALSE);
    const void* descriptor = lpSecurityAttributes != nullptr ? lpSecurityAttributes->lpSecurityDescriptor : nullptr;
    const auto adminOnly = descriptor != nullptr ? hostwin::admin_only_descriptor(descriptor) : std::optional<bool>(false);
    const Target target(lpPathName, simpc::LastLink::itself, hostwin::kNewFolderLimit);
    DWORD error = !adminOnly                      ? ERROR_INVALID_SECURITY_DESCR
                : target.tooLong != ERROR_SUCCESS ? target.tooLong
                : !target.host                    ? ERROR_PATH_NOT_FOUND
                : target.exists                   ? ERROR_ALREADY_EXISTS
                : !target.parent_exists()         ? ERROR_PATH_NOT_FOUND
                                                  : target.change_refusal();
    std::error_code hostError;
    if (error == ERROR_SUCCESS && !fs::create_directory(*target.host, hostError)) error = ERROR_ACCESS_DENIED;
    if (error == ERROR_SUCCESS && *adminOnly) simpc::make_admin_only(*target.at);
    if (error == ERROR_SUCCESS) hostwin::remember_new_folder(target.path);
    record_file("mkdir", target.path, error);
    return error == ERROR_SUCCESS ? TRUE : fail(error, FALSE);
}

// A link to a file goes, never what it leads to; a link to a folder is a folder here.
BOOL WINAPI DeleteFileA(LPCSTR lpFileName) {
    if (lpFileName == nullptr) return fail(ERROR_INVALID_PARAMETER, FALSE);
    const Target target(lpFileName, simpc::LastLink::itself);
    DWORD error = target.tooLong != ERROR_SUCCESS            ? target.tooLong
                : !target.exists                             ? hostwin::missing_error(target.path)
                : target.folder                              ? ERROR_ACCESS_DENIED
                : target.change_refusal() != 0               ? ERROR_ACCESS_DENIED
                : !hostwin::deletable_while_open(*target.at) ? ERROR_SHARING_VIOLATION
                                                             : ERROR_SUCCESS;
    std::error_code hostError;
    if (error == ERROR_SUCCESS && !fs::remove(*target.host, hostError)) error = ERROR_ACCESS_DENIED;
    if (error == ERROR_SUCCESS) simpc::forget_attributes(*target.at);
    record_file("delete", target.path, error);
    return error == ERROR_SUCCESS ? TRUE : fail(error, FALSE);
}

// A link moves as itself, never what it leads to. Windows renames a read-only file or a loaded
// module's file; only a folder that refuses writes stops it.
BOOL WINAPI MoveFileA(LPCSTR lpExistingFileName, LPCSTR lpNewFileName) {
    if (lpExistingFileName == nullptr || lpNewFileName == nullptr) return fail(ERROR_INVALID_PARAMETER, FALSE);
    const Target from(lpExistingFileName, simpc::LastLink::itself);
    const Target to(lpNewFileName, simpc::LastLink::itself);
    const auto refused = [](const Target& t) { return t.at && simpc::write_refused_in(*t.at); };
    DWORD error = from.tooLong != ERROR_SUCCESS     ? from.tooLong
                : to.tooLong != ERROR_SUCCESS       ? to.tooLong
                : !from.exists                      ? hostwin::missing_error(from.path)
                : to.exists                         ? ERROR_ALREADY_EXISTS
                : !to.at || !to.parent_exists()     ? ERROR_PATH_NOT_FOUND
                : refused(from) || refused(to)      ? ERROR_ACCESS_DENIED
                : !hostwin::deletable_while_open(*from.at) ? ERROR_SHARING_VIOLATION
                                                    : ERROR_SUCCESS;
    const DWORD bits = from.exists ? simpc::attributes(*from.at) : 0;
    if (error == ERROR_SUCCESS) {
        std::error_code hostError;
        fs::rename(*from.host, *to.host, hostError);
        if (hostError) error = ERROR_ACCESS_DENIED;
    }
    if (error == ERROR_SUCCESS) {
        simpc::forget_attributes(*from.at);
        if (!from.folder && !from.link) simpc::set_attributes(*to.at, bits & kSettableAttributes);
    }
    record_file("rename", from.path, error, {{"to", to.path}});
    return error == ERROR_SUCCESS ? TRUE : fail(error, FALSE);
}

// A link to a folder goes as a link, whatever the folder it leads to holds.
BOOL WINAPI RemoveDirectoryA(LPCSTR lpPathName) {
    if (lpPathName == nullptr) return fail(ERROR_INVALID_PARAMETER, FALSE);
    const Target target(lpPathName, simpc::LastLink::itself);
    std::error_code hostError;
    const bool empty = target.link || (target.folder && fs::is_empty(*target.host, hostError));
    DWORD error = target.tooLong != ERROR_SUCCESS ? target.tooLong
                : !target.exists                  ? hostwin::missing_error(target.path)
                : !target.folder                  ? ERROR_DIRECTORY
                : target.change_refusal() != 0    ? ERROR_ACCESS_DENIED
                : !empty                          ? ERROR_DIR_NOT_EMPTY
                                                  : ERROR_SUCCESS;
    if (error == ERROR_SUCCESS && !fs::remove(*target.host, hostError)) error = ERROR_ACCESS_DENIED;
    if (error == ERROR_SUCCESS) {
        simpc::forget_attributes(*target.at);
        if (!target.link) simpc::forget_admin_only(*target.at);
    }
    record_file("rmdir", target.path, error);
    return error == ERROR_SUCCESS ? TRUE : fail(error, FALSE);
}

// A file (or a link, itself) takes the new name on the same drive; an existing file there goes
// only with MOVEFILE_REPLACE_EXISTING, and a folder never. Other flags are not modelled.
BOOL WINAPI MoveFileExA(LPCSTR lpExistingFileName, LPCSTR lpNewFileName, DWORD dwFlags) {
    if (lpExistingFileName == nullptr || lpNewFileName == nullptr ||
        (dwFlags & ~(MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) != 0) {
        return fail(ERROR_INVALID_PARAMETER, FALSE);
    }
    const Target from(lpExistingFileName, simpc::LastLink::itself);
    const Target to(lpNewFileName, simpc::LastLink::itself);
    const bool replaces = (dwFlags & MOVEFILE_REPLACE_EXISTING) != 0;
    DWORD error = from.tooLong != ERROR_SUCCESS   ? from.tooLong
                : to.tooLong != ERROR_SUCCESS     ? to.tooLong
                : !from.exists                    ? hostwin::missing_error(from.path)
                : !to.host || (!to.exists && !to.parent_exists()) ? ERROR_PATH_NOT_FOUND
                : to.exists && !replaces          ? ERROR_ALREADY_EXISTS
                : from.folder || to.folder        ? ERROR_ACCESS_DENIED
                : from.change_refusal() != 0 || to.change_refusal() != 0 ? ERROR_ACCESS_DENIED
                : !hostwin::deletable_while_open(*from.at) ? ERROR_SHARING_VIOLATION
                : to.exists && !hostwin::deletable_while_open(*to.at) ? ERROR_ACCESS_DENIED
                                                  : ERROR_SUCCESS;
    const DWORD attributes = from.exists ? simpc::attributes(*from.at) : 0;
    std::error_code hostError;
    if (error == ERROR_SUCCESS) {
        fs::rename(*from.host, *to.host, hostError);
        if (hostError) error = ERROR_ACCESS_DENIED;
    }
    if (error == ERROR_SUCCESS) {
        simpc::forget_attributes(*from.at);
        if (const auto at = simpc::resolved_path(to.path, simpc::LastLink::itself)) simpc::set_attributes(*at, attributes);
    }
    record_file("move", from.path, error, {{"to", to.path}});
    return error == ERROR_SUCCESS ? TRUE : fail(error, FALSE);
}

DWORD WINAPI GetFileAttributesA(LPCSTR lpFileName) {
    if (lpFileName == nullptr) return fail(ERROR_INVALID_PARAMETER, INVALID_FILE_ATTRIBUTES);
    const hostwin::AnsiPath name = hostwin::path_from_ansi(lpFileName);
    if (name.tooLong != ERROR_SUCCESS) return fail(name.tooLong, INVALID_FILE_ATTRIBUTES);
    const DWORD attributes = simpc::attributes(name.text);
    return attributes == INVALID_FILE_ATTRIBUTES ? fail(hostwin::missing_error(name.text), INVALID_FILE_ATTRIBUTES)
                                                 : attributes;
}

BOOL WINAPI SetFileAttributesA(LPCSTR lpFileName, DWORD dwFileAttributes) {
    if (lpFileName == nullptr) return fail(ERROR_INVALID_PARAMETER, FALSE);
    const Target target(lpFileName, simpc::LastLink::itself);
    const DWORD error = target.tooLong != ERROR_SUCCESS     ? target.tooLong
                      : !target.exists                      ? hostwin::missing_error(target.path)
                      : simpc::write_refused_in(*target.at) ? ERROR_ACCESS_DENIED
                                                            : ERROR_SUCCESS;
    if (error == ERROR_SUCCESS) simpc::set_attributes(*target.at, dwFileAttributes & kSettableAttributes);
    record_file("attributes", target.path, error, {{"attributes", dwFileAttributes}});
    return error == ERROR_SUCCESS ? TRUE : fail(error, FALSE);
}

DWORD WINAPI GetTempPathA(DWORD nBufferLength, LPSTR lpBuffer) {
    return hostwin::copy_or_need(simpc::machine().tempPath, lpBuffer, nBufferLength);
}

DWORD WINAPI GetCurrentDirectoryA(DWORD nBufferLength, LPSTR lpBuffer) {
    std::string folder = simpc::current_dir();
    if (folder.size() > 3) folder.pop_back();  // only the drive's root keeps its backslash
    return hostwin::copy_or_need(folder, lpBuffer, nBufferLength);
}

UINT WINAPI GetSystemDirectoryA(LPSTR lpBuffer, UINT uSize) {
    std::string folder = simpc::kSystemFolder;
    folder.pop_back();
    return hostwin::copy_or_need(folder, lpBuffer, uSize);
}

UINT WINAPI GetWindowsDirectoryA(LPSTR lpBuffer, UINT uSize) {
    return hostwin::copy_or_need("C:\\Windows", lpBuffer, uSize);
}

BOOL WINAPI SetCurrentDirectoryA(LPCSTR lpPathName) {
    if (lpPathName == nullptr) return fail(ERROR_INVALID_PARAMETER, FALSE);
    const Target target(lpPathName, simpc::LastLink::follow, hostwin::kCurrentFolderLimit);
    if (target.tooLong != ERROR_SUCCESS) return fail(target.tooLong, FALSE);
    if (!target.exists) return fail(hostwin::missing_error(target.path), FALSE);
    if (!target.folder) return fail(ERROR_DIRECTORY, FALSE);
    simpc::set_current_dir(target.path);
    return TRUE;
}

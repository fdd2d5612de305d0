// Another process of the same user, without administrator rights, acting on the disk where the
// description says: refused where Windows' security descriptors and sharing modes would refuse it.
#include <fcntl.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "kernel_internal.h"
#include "resets.h"
#include "simpc/calls.h"
#include "simpc/disk.h"
#include "simpc/text.h"
#include "simpc/transcript.h"
#include "simpc/unique.h"

namespace fs = std::filesystem;

namespace {

constexpr char kWorkMarker[] = "%WORK%";

// The folder the program made last in this run: the one it unpacks into.
std::string& work_folder() {
    static std::string folder;
    return folder;
}

struct Place {
    std::optional<std::string> at;  // resolved Windows path
    std::optional<fs::path> host;
    DWORD attributes = INVALID_FILE_ATTRIBUTES;

    Place(const std::string& path, simpc::LastLink last)
        : at(simpc::resolved_path(path, last)), host(simpc::host_path(path, last)) {
        if (at) attributes = simpc::attributes(*at);
    }
    bool exists() const { return attributes != INVALID_FILE_ATTRIBUTES; }
    bool folder() const { return exists() && (attributes & FILE_ATTRIBUTE_DIRECTORY); }
    bool link() const { return exists() && (attributes & FILE_ATTRIBUTE_REPARSE_POINT); }
    bool parent_exists() const {
        std::error_code ignored;
        return host && fs::is_directory(fs::symlink_status(host->parent_path(), ignored));
    }
};

// Why the user may not remove or replace the entry at `place`: its rights, a loaded module, an
// open handle that does not share deletion.
DWORD removal_refusal(const Place& place) {
    if (!simpc::user_may_change(*place.at) || (place.attributes & FILE_ATTRIBUTE_READONLY)) return ERROR_ACCESS_DENIED;
    if (place.folder() && !place.link()) {
        return simpc::held_within(*place.at) || hostwin::open_within(*place.at) ? ERROR_SHARING_VIOLATION
                                                                                : ERROR_SUCCESS;
    }
    if (simpc::held(*place.at)) return ERROR_ACCESS_DENIED;
    return hostwin::deletable_while_open(*place.at) ? ERROR_SUCCESS : ERROR_SHARING_VIOLATION;
}

DWORD creation_refusal(const Place& place) {
    if (!place.host || !place.parent_exists()) return ERROR_PATH_NOT_FOUND;
    if (place.exists()) return ERROR_ALREADY_EXISTS;
    return simpc::user_may_create_in(simpc::folder_of(*place.at)) ? ERROR_SUCCESS : ERROR_ACCESS_DENIED;
}

// Opens with write access and the usual sharing (read), following links, as any program does.
DWORD write(const std::string& path, const std::string& text) {
    const Place place(path, simpc::LastLink::follow);
    if (!place.at) return ERROR_PATH_NOT_FOUND;
    DWORD error = ERROR_SUCCESS;
    if (!place.exists()) {
        error = creation_refusal(place);
    } else if (place.folder() || place.link()) {
        error = ERROR_ACCESS_DENIED;
    } else if (!simpc::user_may_change(*place.at) || simpc::held(*place.at) ||
               (place.attributes & FILE_ATTRIBUTE_READONLY)) {
        error = ERROR_ACCESS_DENIED;
    } else if (!hostwin::sharing_allows(*place.at, GENERIC_WRITE, FILE_SHARE_READ)) {
        error = ERROR_SHARING_VIOLATION;
    }
    if (error != ERROR_SUCCESS) return error;
    const simpc::unique_fd fd(::open(place.host->c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0644));
    if (fd.get() < 0) return ERROR_ACCESS_DENIED;
    return ::write(fd.get(), text.data(), text.size()) == static_cast<ssize_t>(text.size()) ? ERROR_SUCCESS
                                                                                            : ERROR_WRITE_FAULT;
}

DWORD remove(const std::string& path) {
    const Place place(path, simpc::LastLink::itself);
    if (!place.exists()) return hostwin::missing_error(path);
    if (const DWORD error = removal_refusal(place)) return error;
    std::error_code hostError;
    if (!fs::remove(*place.host, hostError)) return hostError ? ERROR_DIR_NOT_EMPTY : ERROR_FILE_NOT_FOUND;
    simpc::forget_attributes(*place.at);
    return ERROR_SUCCESS;
}

DWORD rename(const std::string& path, const std::string& newPath) {
    const Place from(path, simpc::LastLink::itself);
    const Place to(newPath, simpc::LastLink::itself);
    if (!from.exists()) return hostwin::missing_error(path);
    if (const DWORD error = removal_refusal(from)) return error;
    if (const DWORD error = creation_refusal(to)) return error;
    std::error_code hostError;
    fs::rename(*from.host, *to.host, hostError);
    if (hostError) return ERROR_ACCESS_DENIED;
    simpc::forget_attributes(*from.at);
    simpc::set_attributes(*to.at, from.attributes & ~(FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT));
    return ERROR_SUCCESS;
}

DWORD link(const std::string& path, const std::string& target) {
    const Place place(path, simpc::LastLink::itself);
    if (const DWORD error = creation_refusal(place)) return error;
    std::error_code hostError;
    fs::create_symlink(target, *place.host, hostError);
    return hostError ? ERROR_ACCESS_DENIED : ERROR_SUCCESS;
}

DWORD carry_out(const simpc::IntruderDesc& desc, const std::string& path) {
    if (desc.op == "write") return write(path, desc.text);
    if (desc.op == "delete") return remove(path);
    if (desc.op == "rename") return rename(path, desc.target);
    return link(path, desc.target);
}

void act_as_intruder(const simpc::IntruderDesc& desc) {
    std::string path = desc.path;
    DWORD error = ERROR_SUCCESS;
    if (path.rfind(kWorkMarker, 0) == 0) {
        std::string work = work_folder();
        if (!work.empty() && work.back() == '\\') work.pop_back();
        if (work.empty()) {
            error = ERROR_PATH_NOT_FOUND;  // no folder made yet: the path stays as given
        } else {
            path = work + path.substr(sizeof kWorkMarker - 1);
        }
    }
    if (error == ERROR_SUCCESS) {
        path = simpc::full_path(path);
        error = carry_out(desc, path);
    }
    simpc::record({{"ev", "intruder"}, {"op", desc.op}, {"path", path}, {"ok", error == ERROR_SUCCESS}, {"error", error}});
}

}  // namespace

namespace hostwin {

void remember_new_folder(const std::string& path) {
    work_folder() = path;
}

void forget_new_folder() {
    work_folder().clear();
}

void register_intruder() {
    simpc::set_intruder_actor(act_as_intruder);
}

}  // namespace hostwin

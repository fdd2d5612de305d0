// Owners of host resources (file descriptors, spawn settings, child processes): one move-only
// template with the close function as part of the type, and a line of alias per kind.
#pragma once

#include <unistd.h>

#include <utility>

namespace simpc {

template <typename Resource, auto Close, auto Invalid>
class unique_resource {
public:
    unique_resource() noexcept = default;
    explicit unique_resource(Resource resource) noexcept : resource_(resource) {}
    ~unique_resource() { reset(); }

    unique_resource(unique_resource&& other) noexcept : resource_(other.release()) {}
    unique_resource& operator=(unique_resource&& other) noexcept {
        if (this != &other) reset(other.release());
        return *this;
    }
    unique_resource(const unique_resource&) = delete;
    unique_resource& operator=(const unique_resource&) = delete;

    Resource get() const noexcept { return resource_; }
    explicit operator bool() const noexcept { return resource_ != Resource(Invalid); }

    // Closes what is held, if anything, and takes `resource`.
    void reset(Resource resource = Resource(Invalid)) noexcept {
        const Resource old = std::exchange(resource_, resource);
        if (old != Resource(Invalid)) Close(old);
    }
    // Hands the resource over; the owner no longer closes it.
    Resource release() noexcept { return std::exchange(resource_, Resource(Invalid)); }

private:
    Resource resource_ = Resource(Invalid);
};

namespace detail {
inline void close_fd(int fd) noexcept {
    if (fd >= 0) ::close(fd);
}
}  // namespace detail

using unique_fd = unique_resource<int, &detail::close_fd, -1>;

}  // namespace simpc

// Owners of host resources (file descriptors, spawn settings, child processes): the platform's
// owner template, and a line of alias per kind.
#pragma once

#include <unistd.h>

#include "winplat/unique_any.h"

namespace simpc {

// The platform's owner template, with a plain value for "none".
template <typename Resource, auto Close, auto Invalid>
using unique_resource = winplat::unique_any<Resource, Close, winplat::ValueIsInvalid<Invalid>>;

namespace detail {
inline void close_fd(int fd) noexcept {
    if (fd >= 0) ::close(fd);
}
}  // namespace detail

using unique_fd = unique_resource<int, &detail::close_fd, -1>;

}  // namespace simpc

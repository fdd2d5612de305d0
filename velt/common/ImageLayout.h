// Where a host-controller firmware image keeps the fields velt reads; the rest is opaque.
#pragma once

#include <cstddef>

namespace image {

inline constexpr size_t kVersionOffset = 7;    // 3 bytes first part, 3 bytes second part, big-endian
inline constexpr size_t kVersionSize = 6;
inline constexpr size_t kFamilyOffset = 10;    // upper four bits
inline constexpr size_t kCrcOffset = 41;       // 4 bytes, little-endian
inline constexpr size_t kCrcCoveredFrom = 96;  // to the end of the file
// The shortest image that carries the version and family fields.
inline constexpr size_t kMinHeaderSize = kVersionOffset + kVersionSize;

}  // namespace image

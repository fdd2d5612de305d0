// Where a host-controller firmware image keeps the fields velt reads; the rest is opaque.
// The stand-in image generator (standins/images/make_image.py) reads the offsets and sizes from
// here, as written: `inline constexpr size_t kName = number;`.
#pragma once

#include <cstddef>
#include <cstdint>

namespace image {

inline constexpr size_t kVersionOffset = 7;    // 3 bytes first part, 3 bytes second part, big-endian
inline constexpr size_t kVersionSize = 6;
inline constexpr size_t kFamilyOffset = 10;    // upper four bits
inline constexpr size_t kCrcOffset = 41;       // 4 bytes, little-endian
inline constexpr size_t kCrcCoveredFrom = 96;  // to the end of the file
// The shortest image that carries the version and family fields.
inline constexpr size_t kMinHeaderSize = kVersionOffset + kVersionSize;

// A little-endian field, wherever it lies.
inline uint32_t dwLittleEndian32(const unsigned char* p) {
    return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 | static_cast<uint32_t>(p[2]) << 16 |
           static_cast<uint32_t>(p[3]) << 24;
}

}  // namespace image

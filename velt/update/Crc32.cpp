#include "update/Crc32.h"

#include <array>

#include "common/ImageLayout.h"

namespace update {
namespace {

constexpr uint32_t kReflectedPolynomial = 0xEDB88320;

// Sixteen tables for a sliced CRC: table[0] is the classic byte table, table[k] advances a byte
// that lies k positions further on. Built at compile time; the result equals the byte-wise form.
using CrcTables = std::array<std::array<uint32_t, 256>, 16>;

constexpr CrcTables crcTables() {
    CrcTables tables{};
    for (uint32_t n = 0; n < 256; ++n) {
        uint32_t crc = n;
        for (int bit = 0; bit < 8; ++bit) crc = (crc & 1) ? (crc >> 1) ^ kReflectedPolynomial : crc >> 1;
        tables[0][n] = crc;
    }
    for (uint32_t n = 0; n < 256; ++n) {
        for (size_t k = 1; k < tables.size(); ++k) {
            tables[k][n] = (tables[k - 1][n] >> 8) ^ tables[0][tables[k - 1][n] & 0xFF];
        }
    }
    return tables;
}

constexpr CrcTables kTables = crcTables();

// One 16-byte step of the sliced CRC, on the running (not yet complemented) value.
uint32_t dwStep16(uint32_t crc, const BYTE* p) {
    const uint64_t lo = (image::dwLittleEndian32(p) ^ crc) | static_cast<uint64_t>(image::dwLittleEndian32(p + 4)) << 32;
    const uint64_t hi = image::dwLittleEndian32(p + 8) | static_cast<uint64_t>(image::dwLittleEndian32(p + 12)) << 32;
    uint32_t next = 0;
    for (int k = 0; k < 8; ++k) {
        next ^= kTables[15 - k][(lo >> (8 * k)) & 0xFF] ^ kTables[7 - k][(hi >> (8 * k)) & 0xFF];
    }
    return next;
}

// The running value carried over `size` more bytes.
uint32_t dwBytes(uint32_t crc, const BYTE* p, size_t size) {
    for (; size >= 16; size -= 16, p += 16) crc = dwStep16(crc, p);
    for (; size > 0; --size, ++p) crc = kTables[0][(crc ^ *p) & 0xFF] ^ (crc >> 8);
    return crc;
}

}  // namespace

uint32_t dwCrc32(const BYTE* pData, size_t size) {
    return dwBytes(0xFFFFFFFF, pData, size) ^ 0xFFFFFFFF;
}

}  // namespace update

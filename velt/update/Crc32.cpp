#include "update/Crc32.h"

#include <array>

#include <emmintrin.h>
#include <wmmintrin.h>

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

// Folding constants for the bit-reflected polynomial (Intel, "Fast CRC Computation for Generic
// Polynomials Using PCLMULQDQ Instruction"): the low half of a 128-bit block is multiplied by the
// first, the high half by the second, to carry the block 512 or 128 bits further.
constexpr long long kFold512Low = 0x154442BD4;
constexpr long long kFold512High = 0x1C6E41596;
constexpr long long kFold128Low = 0x1751997D0;
constexpr long long kFold128High = 0x0CCAA009E;
constexpr size_t kFoldFrom = 64;

__attribute__((target("pclmul"))) __m128i Fold(__m128i block, __m128i constants) {
    return _mm_xor_si128(_mm_clmulepi64_si128(block, constants, 0x00), _mm_clmulepi64_si128(block, constants, 0x11));
}

__attribute__((target("pclmul"))) __m128i Load(const BYTE* p) {
    return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
}

}  // namespace

namespace crc {

uint32_t dwTableCrc32(const BYTE* pData, size_t size) {
    return dwBytes(0xFFFFFFFF, pData, size) ^ 0xFFFFFFFF;
}

bool bFoldingAvailable() {
    static const bool available = __builtin_cpu_supports("pclmul");
    return available;
}

// Four blocks are folded over the data 64 bytes at a time, then into one, which then takes the
// remaining whole blocks. What is left is congruent to the data so far: the table form finishes
// it from a zero running value, which is what the Barrett reduction would compute.
__attribute__((target("pclmul"))) uint32_t dwFoldedCrc32(const BYTE* pData, size_t size) {
    if (size < kFoldFrom) return dwTableCrc32(pData, size);
    __m128i x[4];
    for (int i = 0; i < 4; ++i) x[i] = Load(pData + 16 * i);
    x[0] = _mm_xor_si128(x[0], _mm_cvtsi32_si128(static_cast<int>(0xFFFFFFFF)));
    const BYTE* p = pData + kFoldFrom;
    size_t left = size - kFoldFrom;
    const __m128i fold512 = _mm_set_epi64x(kFold512High, kFold512Low);
    for (; left >= kFoldFrom; left -= kFoldFrom, p += kFoldFrom) {
        for (int i = 0; i < 4; ++i) x[i] = _mm_xor_si128(Fold(x[i], fold512), Load(p + 16 * i));
    }
    const __m128i fold128 = _mm_set_epi64x(kFold128High, kFold128Low);
    __m128i folded = x[0];
    for (int i = 1; i < 4; ++i) folded = _mm_xor_si128(Fold(folded, fold128), x[i]);
    for (; left >= 16; left -= 16, p += 16) folded = _mm_xor_si128(Fold(folded, fold128), Load(p));
    alignas(16) BYTE rest[16];
    _mm_store_si128(reinterpret_cast<__m128i*>(rest), folded);
    return dwBytes(dwBytes(0, rest, sizeof rest), p, left) ^ 0xFFFFFFFF;
}

}  // namespace crc

uint32_t dwCrc32(const BYTE* pData, size_t size) {
    return crc::bFoldingAvailable() ? crc::dwFoldedCrc32(pData, size) : crc::dwTableCrc32(pData, size);
}

}  // namespace update

#include "update/ImageChecks.h"

#include <array>

#include "common/ImageLayout.h"
#include "common/Trace.h"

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

uint32_t dwLittleEndian32(const BYTE* p) {
    return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 | static_cast<uint32_t>(p[2]) << 16 |
           static_cast<uint32_t>(p[3]) << 24;
}

constexpr size_t kLanes = 2;
constexpr size_t kLanesFrom = 1024;

// One 16-byte step of the sliced CRC, on the running (not yet complemented) value.
uint32_t dwStep16(uint32_t crc, const BYTE* p) {
    const uint64_t lo = (dwLittleEndian32(p) ^ crc) | static_cast<uint64_t>(dwLittleEndian32(p + 4)) << 32;
    const uint64_t hi = dwLittleEndian32(p + 8) | static_cast<uint64_t>(dwLittleEndian32(p + 12)) << 32;
    uint32_t next = 0;
    for (int k = 0; k < 8; ++k) {
        next ^= kTables[15 - k][(lo >> (8 * k)) & 0xFF] ^ kTables[7 - k][(hi >> (8 * k)) & 0xFF];
    }
    return next;
}

uint32_t dwBytes(uint32_t crc, const BYTE* p, size_t size) {
    for (; size >= 16; size -= 16, p += 16) crc = dwStep16(crc, p);
    for (; size > 0; --size, ++p) crc = kTables[0][(crc ^ *p) & 0xFF] ^ (crc >> 8);
    return crc;
}

// a * b modulo the CRC polynomial, both bit-reflected (x^0 in the top bit).
uint32_t dwMultModP(uint32_t a, uint32_t b) {
    uint32_t product = 0;
    for (uint32_t m = 0x80000000; m != 0; m >>= 1) {
        if (a & m) product ^= b;
        b = (b & 1) ? (b >> 1) ^ kReflectedPolynomial : b >> 1;
    }
    return product;
}

// x^(8n) modulo the polynomial, by squaring.
uint32_t dwPowerOfX8n(size_t n) {
    uint32_t power = 0x80000000;  // x^0
    uint32_t square = 0x40000000;  // x^1
    for (int k = 0; k < 3; ++k) square = dwMultModP(square, square);  // x^8
    for (; n != 0; n >>= 1) {
        if (n & 1) power = dwMultModP(square, power);
        square = dwMultModP(square, square);
    }
    return power;
}

uint32_t dwBigEndian24(const BYTE* p) {
    return static_cast<uint32_t>(p[0]) << 16 | static_cast<uint32_t>(p[1]) << 8 | p[2];
}

struct ChipRule {
    BYTE byFamily;
    const char* apszRevisions[7];  // the revisions the family fits; null ends the list
};

// Families not listed fit every revision.
constexpr ChipRule kChipRules[] = {
    {0x0, {"A0", "A1", "A2"}},
    {0xF, {"A0", "A1", "A2"}},
    {0x1, {"B0"}},
    {0x2, {"B1", "B2", "B3", "B4", "B5", "B6", "B7"}},
};

}  // namespace

uint32_t dwCrc32(const BYTE* pData, size_t size) {
    // Lanes over equal parts keep several table look-ups in flight; their CRCs are then joined by
    // shifting each over the length that follows it.
    const size_t part = size >= kLanesFrom ? (size / kLanes) & ~size_t{15} : 0;
    if (part == 0) return dwBytes(0xFFFFFFFF, pData, size) ^ 0xFFFFFFFF;
    uint32_t crc[kLanes];
    for (uint32_t& lane : crc) lane = 0xFFFFFFFF;
    for (size_t done = 0; done < part; done += 16) {
        for (size_t lane = 0; lane < kLanes; ++lane) crc[lane] = dwStep16(crc[lane], pData + lane * part + done);
    }
    const size_t last = size - (kLanes - 1) * part;
    crc[kLanes - 1] = dwBytes(crc[kLanes - 1], pData + (kLanes - 1) * part + part, last - part);
    uint32_t joined = crc[0] ^ 0xFFFFFFFF;
    for (size_t lane = 1; lane < kLanes; ++lane) {
        const size_t length = lane + 1 < kLanes ? part : last;
        joined = dwMultModP(dwPowerOfX8n(length), joined) ^ (crc[lane] ^ 0xFFFFFFFF);
    }
    return joined;
}

bool bImageFitsChip(const BYTE* pImage, const CString& strChipRev) {
    const BYTE byFamily = pImage[image::kFamilyOffset] >> 4;
    for (const ChipRule& rule : kChipRules) {
        if (rule.byFamily != byFamily) continue;
        for (const char* pszRevision : rule.apszRevisions) {
            if (pszRevision != nullptr && strChipRev == pszRevision) return true;
        }
        return false;
    }
    return true;
}

bool bRunningIsNewer(const BYTE* pImage, const BYTE (&abFwVer)[10]) {
    const uint32_t dwImage1 = dwBigEndian24(pImage + image::kVersionOffset);
    const uint32_t dwImage2 = dwBigEndian24(pImage + image::kVersionOffset + 3);
    const uint32_t dwRunning1 = dwBigEndian24(abFwVer);
    const uint32_t dwRunning2 = dwBigEndian24(abFwVer + 3);
    return dwRunning1 > dwImage1 || (dwRunning1 == dwImage1 && dwRunning2 > dwImage2);
}

bool bCheckCRC32(const BYTE* pImage, DWORD nSize) {
    if (nSize < image::kCrcCoveredFrom) return false;
    const uint32_t dwStored = dwLittleEndian32(pImage + image::kCrcOffset);
    const uint32_t dwComputed = dwCrc32(pImage + image::kCrcCoveredFrom, nSize - image::kCrcCoveredFrom);
    if (dwStored != dwComputed) return false;
    vTrace("\r\n%s:%d: bCheckCRC32: ROM CRC32 %08X Calculate CRC32 %08X", "CveltDlg::bCheckCRC32", __LINE__,
           static_cast<unsigned>(dwStored), static_cast<unsigned>(dwComputed));
    return true;
}

}  // namespace update

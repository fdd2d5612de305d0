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
    uint32_t crc = 0xFFFFFFFF;
    for (; size >= 16; size -= 16, pData += 16) {
        const uint32_t a = crc ^ dwLittleEndian32(pData);
        const uint32_t b = dwLittleEndian32(pData + 4);
        const uint32_t c = dwLittleEndian32(pData + 8);
        const uint32_t d = dwLittleEndian32(pData + 12);
        crc = kTables[15][a & 0xFF] ^ kTables[14][(a >> 8) & 0xFF] ^ kTables[13][(a >> 16) & 0xFF] ^
              kTables[12][a >> 24] ^ kTables[11][b & 0xFF] ^ kTables[10][(b >> 8) & 0xFF] ^
              kTables[9][(b >> 16) & 0xFF] ^ kTables[8][b >> 24] ^ kTables[7][c & 0xFF] ^
              kTables[6][(c >> 8) & 0xFF] ^ kTables[5][(c >> 16) & 0xFF] ^ kTables[4][c >> 24] ^
              kTables[3][d & 0xFF] ^ kTables[2][(d >> 8) & 0xFF] ^ kTables[1][(d >> 16) & 0xFF] ^ kTables[0][d >> 24];
    }
    for (; size > 0; --size, ++pData) crc = kTables[0][(crc ^ *pData) & 0xFF] ^ (crc >> 8);
    return crc ^ 0xFFFFFFFF;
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

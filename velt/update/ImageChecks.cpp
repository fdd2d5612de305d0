#include "update/ImageChecks.h"

#include "common/CardFamily.h"
#include "common/ImageLayout.h"
#include "common/Trace.h"

namespace update {
namespace {

uint32_t dwBigEndian24(const BYTE* p) {
    return static_cast<uint32_t>(p[0]) << 16 | static_cast<uint32_t>(p[1]) << 8 | p[2];
}

}  // namespace

bool bImageFitsChip(const BYTE* pImage, const CString& strChipRev) {
    return family::bFamilyFits(static_cast<uint8_t>(pImage[image::kFamilyOffset] >> 4), strChipRev);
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
    const uint32_t dwStored = image::dwLittleEndian32(pImage + image::kCrcOffset);
    const uint32_t dwComputed = dwCrc32(pImage + image::kCrcCoveredFrom, nSize - image::kCrcCoveredFrom);
    if (dwStored != dwComputed) return false;
    vTrace("\r\n%s:%d: bCheckCRC32: ROM CRC32 %08X Calculate CRC32 %08X", "CveltDlg::bCheckCRC32", __LINE__,
           static_cast<unsigned>(dwStored), static_cast<unsigned>(dwComputed));
    return true;
}

}  // namespace update

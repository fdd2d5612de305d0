// The checks of a firmware image against a controller: silicon fit, version order, CRC-32.
// Pure functions over the image bytes and the controller's record.
#pragma once

#include <cstddef>
#include <cstdint>

#include "discovery/ControllerRecord.h"
#include "update/Crc32.h"

namespace update {

// Returns true when the image fits the controller's silicon revision. The image must hold at
// least the header fields.
bool bImageFitsChip(const BYTE* pImage, const CString& strChipRev);
// Returns true when the firmware the controller runs is newer than the image.
bool bRunningIsNewer(const BYTE* pImage, const BYTE (&abFwVer)[10]);
// Returns true when the stored CRC-32 matches the covered area; false for an image too short to
// have one.
bool bCheckCRC32(const BYTE* pImage, DWORD nSize);

}  // namespace update

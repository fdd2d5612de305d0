// CRC-32 of IEEE 802.3 (zlib, PNG), as the image check needs it.
#pragma once

#include <cstddef>
#include <cstdint>

#include "afxwin.h"

namespace update {

// Over `size` bytes, with sliced tables: one portable path on every processor.
uint32_t dwCrc32(const BYTE* pData, size_t size);

}  // namespace update

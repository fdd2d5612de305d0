// CRC-32 of IEEE 802.3 (zlib, PNG), as the image check needs it.
#pragma once

#include <cstddef>
#include <cstdint>

#include "afxwin.h"

namespace update {

// Over `size` bytes, by the fastest form the processor offers.
uint32_t dwCrc32(const BYTE* pData, size_t size);

// The forms dwCrc32 chooses from; each gives the same result.
namespace crc {
// Sliced tables: any processor.
uint32_t dwTableCrc32(const BYTE* pData, size_t size);
// Carry-less multiplication folding; only where bFoldingAvailable().
uint32_t dwFoldedCrc32(const BYTE* pData, size_t size);
bool bFoldingAvailable();
}  // namespace crc

}  // namespace update

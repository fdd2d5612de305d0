// A SetupAPI registry property of a device, read into a fixed buffer. The scan and the
// power-saving pass read properties the same way and differ only in how they turn them into text.
#pragma once

#include "afxwin.h"

constexpr DWORD kPropertyBufferSize = 4096;

// Reads the property into the zero-filled buffer and returns the type the platform reports (the
// call's own result is not what decides: a failed call reports no type).
DWORD dwReadDeviceProperty(HDEVINFO devInfo, PSP_DEVINFO_DATA devData, DWORD property,
                           BYTE (&abBuffer)[kPropertyBufferSize]);
// What a property's type gives as text: a text (REG_SZ, REG_MULTI_SZ), a number (REG_DWORD), no
// text (REG_NONE, REG_BINARY), or nothing a property should have.
enum class PropertyKind { kText, kNumber, kNoText, kInvalid };
PropertyKind PropertyKindOf(DWORD dwType);
// The text up to the first NUL; for a multi-string, its first string. Never reads past the buffer.
CString strPropertyText(const BYTE (&abBuffer)[kPropertyBufferSize]);

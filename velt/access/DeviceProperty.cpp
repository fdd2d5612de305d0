#include "access/DeviceProperty.h"

#include <cstring>

DWORD dwReadDeviceProperty(HDEVINFO devInfo, PSP_DEVINFO_DATA devData, DWORD property,
                           BYTE (&abBuffer)[kPropertyBufferSize]) {
    std::memset(abBuffer, 0, sizeof abBuffer);
    DWORD dwType = REG_NONE;
    SetupDiGetDeviceRegistryPropertyA(devInfo, devData, property, &dwType, abBuffer, sizeof abBuffer, nullptr);
    return dwType;
}

CString strPropertyText(const BYTE (&abBuffer)[kPropertyBufferSize]) {
    const char* szText = reinterpret_cast<const char*>(abBuffer);
    return CString(szText, static_cast<int>(strnlen(szText, sizeof abBuffer)));
}

PropertyKind PropertyKindOf(DWORD dwType) {
    switch (dwType) {
    case REG_SZ:
    case REG_MULTI_SZ:
        return PropertyKind::kText;
    case REG_DWORD:
        return PropertyKind::kNumber;
    case REG_NONE:
    case REG_BINARY:
        return PropertyKind::kNoText;
    default:
        return PropertyKind::kInvalid;
    }
}

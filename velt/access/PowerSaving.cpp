#include "access/PowerSaving.h"

#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

#include "access/DeviceProperty.h"
#include "common/CardFamily.h"
#include "common/Trace.h"


namespace {

constexpr const char kPmRoutine[] = "Utility::bDisablePM";
constexpr const char kRegistryRoutine[] = "Utility::bRegistryReadWrite";
constexpr const char kPropertyRoutine[] = "Utility::vGetSetupDiDeviceRegistryProperty";

// The USB hub device interface class.
constexpr GUID kUsbHubInterface = {0xF18A0E88, 0xC30C, 0x11D0, {0x88, 0x15, 0x00, 0xA0, 0xC9, 0x06, 0xBE, 0xD8}};

constexpr const char kRootHub[] = "ROOT_HUB30";
constexpr const char kIdleValue[] = "IdleInWorkingState";
constexpr DWORD kBufferSize = 8192;

int nLastError() {
    return static_cast<int>(GetLastError());
}

// A hub of the controller: one of its root hub ids past the start of the hardware id.
bool bControllerRootHub(const CString& strHardwareId) {
    for (const family::PciFunction& function : family::kPciFunctions) {
        if ((function.roles & family::kRootHubController) == 0) continue;
        const CString strHubId = CString(kRootHub) + "&VID" + family::IdText(function.wVendor).data() + "&PID" +
                                 family::IdText(function.wDevice).data();
        if (strHardwareId.Find(strHubId) > 0) return true;
    }
    return false;
}

bool bListDetailOk(HDEVINFO hSet) {
    SP_DEVINFO_LIST_DETAIL_DATA_A detail = {};
    detail.cbSize = sizeof detail;
    if (SetupDiGetDeviceInfoListDetailA(hSet, &detail)) return true;
    vTrace("\r\n%s:%d:  : SetupDiGetDeviceInfoListDetail Fail , dwErrorCode %d", kPmRoutine, __LINE__, nLastError());
    return false;
}

// The instance id, upper case, cut to its 200-character buffer.
CString strUpperInstanceId(HDEVINFO hSet, PSP_DEVINFO_DATA devData) {
    char szId[200] = {};
    SetupDiGetDeviceInstanceIdA(hSet, devData, szId, sizeof szId, nullptr);
    CString strId(szId, static_cast<int>(strnlen(szId, sizeof szId)));
    strId.MakeUpper();
    return strId;
}

// Narrow to wide with the ANSI code page, into a zero-filled buffer of 8192 characters; null when
// the conversion fails, as an empty key would name the root of the hive.
std::unique_ptr<WCHAR[]> pwszToWide(const char* pszText) {
    auto wszText = std::make_unique<WCHAR[]>(kBufferSize);
    if (MultiByteToWideChar(CP_ACP, 0, pszText, -1, wszText.get(), static_cast<int>(kBufferSize) - 1) == 0) {
        return nullptr;
    }
    return wszText;
}

void vFormatHubKey(char (&szKey)[kBufferSize], const char* pszTail) {
    std::snprintf(szKey, sizeof szKey, "SYSTEM\\CurrentControlSet\\Enum\\USB\\ROOT_HUB30\\%s\\%s", pszTail,
                  "Device Parameters\\WDF\\");
}

}  // namespace

int PowerSaving::bDisablePM(int mode) {
    try {
        return mode == 0 ? nSwitchOff() : nSwitchBack();
    } catch (...) {
        return 0;
    }
}

int PowerSaving::nSwitchOff() {
    const winplat::unique_hdevinfo devices(SetupDiGetClassDevsA(
        &kUsbHubInterface, nullptr, nullptr, DIGCF_PRESENT | DIGCF_ALLCLASSES | DIGCF_DEVICEINTERFACE));
    if (!devices) {
        vTrace("\r\n%s:%d:  : SetupDiGetClassDevsEx Fail , dwErrorCode %d", kPmRoutine, __LINE__, nLastError());
        return 1;
    }
    // Zero-filled once per pass, not between hubs.
    const auto abData = std::make_unique<BYTE[]>(kBufferSize);
    int nResult = 1;
    int nCounter = 0;
    SP_DEVINFO_DATA devData = {};
    devData.cbSize = sizeof devData;
    for (DWORD index = 0; SetupDiEnumDeviceInfo(devices.get(), index, &devData); ++index) {
        if (!bListDetailOk(devices.get())) continue;
        CString strHardwareId;
        vGetSetupDiDeviceRegistryProperty(strHardwareId, devices.get(), &devData, SPDRP_HARDWAREID);
        if (!bControllerRootHub(strHardwareId)) continue;
        const CString strId = strUpperInstanceId(devices.get(), &devData);
        const int nPos = strId.Find(kRootHub);
        if (nPos <= 0) continue;
        vTrace("\r\n%s:%d: bDisablePM, strDevicePath = %s", kPmRoutine, __LINE__, strId.GetString());
        const CString strTail = strId.Mid(nPos + 11);
        char szKey[kBufferSize] = {};
        vFormatHubKey(szKey, strTail.GetString());
        // One hub that failed fails the pass; the hubs after it are still switched.
        if (!bDisableHub(strTail, szKey, abData.get(), nCounter)) nResult = 0;
    }
    return nResult;
}

// A hub beyond the table's ten entries is left as it is: what is switched off must be remembered
// to be switched on again. So is a hub whose change cannot be recorded first.
bool PowerSaving::bDisableHub(const CString& strTail, const char* pszKey, BYTE* pbyData, int& nCounter) {
    vTrace("\r\n%s:%d: bDisablePM DISABLE: , strDevicePath = %s", kPmRoutine, __LINE__, strTail.GetString());
    if (nCounter >= kPowerSaveEntries) {
        vTrace("\r\n%s:%d: bDisablePM no free entry, left as it is: %s", kPmRoutine, __LINE__, strTail.GetString());
        return true;
    }
    ++nCounter;
    if (!bRegistryReadWrite(pszKey, kIdleValue, pbyData, false)) return false;
    PowerSaveEntry& entry = m_aPowerSave[nCounter - 1];
    entry.strHubInstance = strTail;
    entry.strOrgValue.Format("%x", pbyData[0]);
    if (pbyData[0] != 1) return true;
    if (!Record().bHubSwitchingOff(pszKey, pbyData[0])) return false;
    entry.bRestore = 1;
    pbyData[0] = 0;
    return bRegistryReadWrite(pszKey, kIdleValue, pbyData, true);
}

// By the key each was recorded with, present or not: the value lives in the registry, and a hub
// that is gone now (its function removed, say) comes back with it.
int PowerSaving::nSwitchBack() {
    int nResult = 1;
    const std::vector<HubChange> hubs = Record().Hubs();
    for (const HubChange& hub : hubs) {
        vTrace("\r\n%s:%d: bDisablePM ENABLE: , strDevicePath = %s", kPmRoutine, __LINE__, hub.strKey.GetString());
        BYTE abData[sizeof(DWORD)] = {LOBYTE(hub.dwOriginal)};
        if (!bRegistryReadWrite(hub.strKey, kIdleValue, abData, true)) {
            nResult = 0;
            continue;
        }
        Record().vHubSwitchedBack(hub.strKey);
    }
    return nResult;
}

namespace {

// The key and value names in wide text; false, traced, when either cannot be converted.
bool bWideNames(const char* pszKey, const char* pszValueName, std::unique_ptr<WCHAR[]>& wszKey,
                std::unique_ptr<WCHAR[]>& wszName) {
    wszKey = pwszToWide(pszKey);
    wszName = pwszToWide(pszValueName);
    if (wszKey && wszName) return true;
    vTrace("\r\n%s:%d: MultiByteToWideChar fail, szSubKeyHub3=%s, dwErrorCode=%d", kRegistryRoutine, __LINE__, pszKey,
           nLastError());
    return false;
}

// Opens the key, made where it is missing; false, traced, when it cannot be.
bool bCreateKey(const char* pszKey, const WCHAR* wszKey, REGSAM access, winplat::unique_hkey& hKey) {
    DWORD dwDisposition = 0;
    const LONG lCreate = RegCreateKeyExW(HKEY_LOCAL_MACHINE, wszKey, 0, nullptr, REG_OPTION_NON_VOLATILE, access,
                                         nullptr, hKey.put(), &dwDisposition);
    if (lCreate == ERROR_SUCCESS) return true;
    vTrace("\r\n%s:%d: RegCreateKeyEx fail, szSubKeyHub3=%s, dwErrorCode=%d", kRegistryRoutine, __LINE__, pszKey,
           static_cast<int>(lCreate));
    return false;
}

// Writes the REG_DWORD and flushes the key, so that the value is on the disk before anything
// after it; false, traced, when the write fails.
bool bWriteDword(HKEY hKey, const WCHAR* wszName, const char* pszValueName, DWORD dwValue) {
    const LONG lResult =
        RegSetValueExW(hKey, wszName, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&dwValue), sizeof dwValue);
    if (lResult != ERROR_SUCCESS) {
        vTrace("\r\n%s:%d: RegSetValueEx fail, lResult%d, wKeyName[%s], dwErrorCode%d", kRegistryRoutine, __LINE__,
               static_cast<int>(lResult), pszValueName, nLastError());
    }
    RegFlushKey(hKey);
    return lResult == ERROR_SUCCESS;
}

}  // namespace

bool PowerSaving::bRegistryReadWrite(const char* pszKey, const char* pszValueName, BYTE* pbyData, bool bWrite) {
    std::unique_ptr<WCHAR[]> wszKey, wszName;
    if (!bWideNames(pszKey, pszValueName, wszKey, wszName)) return false;
    winplat::unique_hkey hKey;
    if (bWrite) {
        if (!bCreateKey(pszKey, wszKey.get(), KEY_WRITE, hKey)) return false;
        const DWORD dwValue = static_cast<DWORD>(static_cast<int>(static_cast<signed char>(pbyData[0])));
        return bWriteDword(hKey.get(), wszName.get(), pszValueName, dwValue);
    }
    const LONG lOpen = RegOpenKeyExW(HKEY_LOCAL_MACHINE, wszKey.get(), 0, KEY_READ, hKey.put());
    if (lOpen != ERROR_SUCCESS) {
        vTrace("\r\n%s:%d: RegOpenKeyExW fail, szSubKeyHub3=%s, dwErrorCode=%d", kRegistryRoutine, __LINE__, pszKey,
               static_cast<int>(lOpen));
        return false;
    }
    // Stated capacity 8192 in a buffer of twice that, so the unit walk below stays inside it.
    const auto abValue = std::make_unique<BYTE[]>(2 * kBufferSize);
    DWORD dwType = REG_NONE;
    DWORD cbValue = kBufferSize;
    if (RegQueryValueExW(hKey.get(), wszName.get(), nullptr, &dwType, abValue.get(), &cbValue) != ERROR_SUCCESS) {
        return false;
    }
    // The low byte of every non-zero 16-bit unit, whatever the value's type.
    DWORD dwOut = 0;
    for (DWORD unit = 0; unit < cbValue && unit < kBufferSize; ++unit) {
        const WORD wUnit = static_cast<WORD>(abValue[2 * unit] | (abValue[2 * unit + 1] << 8));
        if (wUnit != 0) pbyData[dwOut++] = LOBYTE(wUnit);
    }
    return true;
}

void PowerSaving::vGetSetupDiDeviceRegistryProperty(CString& strValue, HDEVINFO devInfo, PSP_DEVINFO_DATA devData,
                                                DWORD property) {
    strValue.Empty();
    try {
        BYTE abBuffer[kPropertyBufferSize];
        const DWORD dwType = dwReadDeviceProperty(devInfo, devData, property, abBuffer);
        // Hub ids are texts; a number gives no text here.
        const PropertyKind kind = PropertyKindOf(dwType);
        if (kind == PropertyKind::kText) {
            strValue = strPropertyText(abBuffer);
        } else if (kind == PropertyKind::kInvalid) {
            vTrace("\r\n%s:%d: vGetSetupDiDeviceRegistryProperty: Type[%d] Not Valid dwPropertyRegDataType %d",
                   kPropertyRoutine, __LINE__, static_cast<int>(property), static_cast<int>(dwType));
        }
    } catch (...) {
        vTrace("\r\n%s:%d: catch(...):  dwErrorCode %d", kPropertyRoutine, __LINE__, nLastError());
    }
}

bool PowerSaving::bRegistrySetFlags(const char* pszKey, const char* pszValueName, DWORD dwFlags, bool bSet) {
    std::unique_ptr<WCHAR[]> wszKey, wszName;
    if (!bWideNames(pszKey, pszValueName, wszKey, wszName)) return false;
    winplat::unique_hkey hKey;
    if (!bCreateKey(pszKey, wszKey.get(), KEY_READ | KEY_WRITE, hKey)) return false;
    // A value that is missing, or is no REG_DWORD, holds no flags to keep.
    DWORD dwValue = 0;
    DWORD dwType = REG_NONE;
    DWORD cbValue = sizeof dwValue;
    if (RegQueryValueExW(hKey.get(), wszName.get(), nullptr, &dwType, reinterpret_cast<BYTE*>(&dwValue), &cbValue) !=
            ERROR_SUCCESS ||
        dwType != REG_DWORD || cbValue != sizeof dwValue) {
        dwValue = 0;
    }
    return bWriteDword(hKey.get(), wszName.get(), pszValueName, bSet ? dwValue | dwFlags : dwValue & ~dwFlags);
}

#include "access/ChangeRecord.h"

#include <algorithm>
#include <string>

#include "common/Trace.h"

namespace {

constexpr const char kRoutine[] = "ChangeRecord";
// One value per change, named by what it is and what it touched.
constexpr const char kHubPrefix[] = "Hub ";
constexpr const char kDisabledPrefix[] = "Disabled ";
constexpr const char kRemovedName[] = "USB4 functions removed";
constexpr DWORD kNameChars = 1024;

using WideText = std::basic_string<WCHAR>;

// Empty when the text cannot be converted.
WideText wstrOf(const char* pszText) {
    const int nChars = MultiByteToWideChar(CP_ACP, 0, pszText, -1, nullptr, 0);
    if (nChars <= 0) return WideText();
    WideText wstrText(static_cast<size_t>(nChars), WCHAR{0});
    if (MultiByteToWideChar(CP_ACP, 0, pszText, -1, wstrText.data(), nChars) != nChars) return WideText();
    wstrText.pop_back();
    return wstrText;
}

// Empty when the name cannot be converted.
CString strOf(const WCHAR* wszText) {
    const int nBytes = WideCharToMultiByte(CP_ACP, 0, wszText, -1, nullptr, 0, nullptr, nullptr);
    if (nBytes <= 0) return CString();
    std::string text(static_cast<size_t>(nBytes), '\0');
    if (WideCharToMultiByte(CP_ACP, 0, wszText, -1, text.data(), nBytes, nullptr, nullptr) != nBytes) {
        return CString();
    }
    return CString(text.c_str());
}

LONG lOpenRecord(REGSAM access, winplat::unique_hkey& hKey) {
    const WideText wstrKey = wstrOf(kChangeRecordKey);
    if (wstrKey.empty()) return ERROR_NO_UNICODE_TRANSLATION;
    if (access == KEY_SET_VALUE) {
        return RegCreateKeyExW(HKEY_LOCAL_MACHINE, wstrKey.c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE, access,
                               nullptr, hKey.put(), nullptr);
    }
    return RegOpenKeyExW(HKEY_LOCAL_MACHINE, wstrKey.c_str(), 0, access, hKey.put());
}

// Written and flushed, so that it is on the disk before the change it records.
bool bKeep(const CString& strName, DWORD dwValue) {
    const WideText wstrName = wstrOf(strName);
    winplat::unique_hkey hKey;
    LONG lResult = wstrName.empty() ? ERROR_NO_UNICODE_TRANSLATION : lOpenRecord(KEY_SET_VALUE, hKey);
    if (lResult == ERROR_SUCCESS) {
        lResult = RegSetValueExW(hKey.get(), wstrName.c_str(), 0, REG_DWORD, reinterpret_cast<const BYTE*>(&dwValue),
                                 sizeof dwValue);
    }
    if (lResult == ERROR_SUCCESS) lResult = RegFlushKey(hKey.get());
    if (lResult != ERROR_SUCCESS) {
        vTrace("\r\n%s:%d: cannot record [%s], change not made, dwErrorCode %d", kRoutine, __LINE__,
               strName.GetString(), static_cast<int>(lResult));
    }
    return lResult == ERROR_SUCCESS;
}

// A value that cannot be removed only makes the next start put back what is already back.
void vForget(const CString& strName) {
    const WideText wstrName = wstrOf(strName);
    winplat::unique_hkey hKey;
    LONG lResult = wstrName.empty() ? ERROR_NO_UNICODE_TRANSLATION : lOpenRecord(KEY_SET_VALUE, hKey);
    if (lResult == ERROR_SUCCESS) lResult = RegDeleteValueW(hKey.get(), wstrName.c_str());
    if (lResult == ERROR_SUCCESS) lResult = RegFlushKey(hKey.get());
    if (lResult != ERROR_SUCCESS) {
        vTrace("\r\n%s:%d: cannot remove [%s] from the record, dwErrorCode %d", kRoutine, __LINE__,
               strName.GetString(), static_cast<int>(lResult));
    }
}

bool bStartsWith(const CString& strText, const char* pszPrefix) {
    return strText.Left(static_cast<int>(std::char_traits<char>::length(pszPrefix))) == pszPrefix;
}

CString strAfter(const CString& strText, const char* pszPrefix) {
    return strText.Mid(static_cast<int>(std::char_traits<char>::length(pszPrefix)));
}

}  // namespace

std::vector<HubChange>::iterator ChangeRecord::itHub(const CString& strKey) {
    return std::find_if(m_hubs.begin(), m_hubs.end(), [&](const HubChange& hub) { return hub.strKey == strKey; });
}

bool ChangeRecord::bHubSwitchingOff(const CString& strKey, DWORD dwOriginal) {
    if (itHub(strKey) != m_hubs.end()) return true;
    if (!bKeep(kHubPrefix + strKey, dwOriginal)) return false;
    m_hubs.push_back({strKey, dwOriginal});
    return true;
}

bool ChangeRecord::bFunctionDisabling(const CString& strId) {
    if (bDisabled(strId)) return true;
    if (!bKeep(kDisabledPrefix + strId, 1)) return false;
    m_astrDisabled.push_back(strId);
    return true;
}

bool ChangeRecord::bFunctionsRemoving() {
    if (m_bFunctionsRemoved) return true;
    m_bFunctionsRemoved = bKeep(kRemovedName, 1);
    return m_bFunctionsRemoved;
}

void ChangeRecord::vHubSwitchedBack(const CString& strKey) {
    const auto held = itHub(strKey);
    if (held == m_hubs.end()) return;
    m_hubs.erase(held);
    vForget(kHubPrefix + strKey);
}

void ChangeRecord::vFunctionEnabled(const CString& strId) {
    if (!bDisabled(strId)) return;
    m_astrDisabled.erase(std::remove(m_astrDisabled.begin(), m_astrDisabled.end(), strId), m_astrDisabled.end());
    vForget(kDisabledPrefix + strId);
}

void ChangeRecord::vTreeReenumerated() {
    if (!m_bFunctionsRemoved) return;
    m_bFunctionsRemoved = false;
    vForget(kRemovedName);
}

bool ChangeRecord::bDisabled(const CString& strId) const {
    return std::find(m_astrDisabled.begin(), m_astrDisabled.end(), strId) != m_astrDisabled.end();
}

bool ChangeRecord::bTakeOverEarlierRuns() {
    winplat::unique_hkey hKey;
    const LONG lOpen = lOpenRecord(KEY_QUERY_VALUE, hKey);
    if (lOpen != ERROR_SUCCESS) {
        if (lOpen != ERROR_FILE_NOT_FOUND) {
            vTrace("\r\n%s:%d: the record of earlier runs cannot be read, dwErrorCode %d", kRoutine, __LINE__,
                   static_cast<int>(lOpen));
        }
        return false;
    }
    bool bLeft = false;
    for (DWORD index = 0;; ++index) {
        WCHAR wszName[kNameChars] = {};
        DWORD cchName = kNameChars;
        DWORD dwType = REG_NONE;
        DWORD dwValue = 0;
        DWORD cbValue = sizeof dwValue;
        const LONG lEnum = RegEnumValueW(hKey.get(), index, wszName, &cchName, nullptr, &dwType,
                                         reinterpret_cast<BYTE*>(&dwValue), &cbValue);
        if (lEnum == ERROR_NO_MORE_ITEMS) break;
        if (lEnum != ERROR_SUCCESS || dwType != REG_DWORD || cbValue != sizeof dwValue) {
            vTrace("\r\n%s:%d: entry %u of the record of earlier runs skipped, dwErrorCode %d", kRoutine, __LINE__,
                   static_cast<unsigned>(index), static_cast<int>(lEnum));
            continue;
        }
        vTakeOver(strOf(wszName), dwValue);
        bLeft = true;
    }
    return bLeft;
}

void ChangeRecord::vTakeOver(const CString& strName, DWORD dwValue) {
    constexpr const char* pszRoutine = "ChangeRecord::bTakeOverEarlierRuns";
    if (bStartsWith(strName, kHubPrefix)) {
        const CString strKey = strAfter(strName, kHubPrefix);
        vTrace("\r\n%s:%d: an earlier run left power saving off: %s, was %u", pszRoutine, __LINE__,
               strKey.GetString(), static_cast<unsigned>(dwValue));
        if (itHub(strKey) == m_hubs.end()) m_hubs.push_back({strKey, dwValue});
    } else if (bStartsWith(strName, kDisabledPrefix)) {
        const CString strId = strAfter(strName, kDisabledPrefix);
        vTrace("\r\n%s:%d: an earlier run left a function disabled: %s", pszRoutine, __LINE__, strId.GetString());
        if (!bDisabled(strId)) m_astrDisabled.push_back(strId);
    } else if (strName == kRemovedName) {
        vTrace("\r\n%s:%d: an earlier run left the USB4-side functions removed", pszRoutine, __LINE__);
        m_bFunctionsRemoved = true;
    } else {
        vTrace("\r\n%s:%d: unknown entry in the record of earlier runs left alone: %s", pszRoutine, __LINE__,
               strName.GetString());
    }
}

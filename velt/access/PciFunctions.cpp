// The controller's functions around the IO driver load: the USB4-side ones removed, the PCI ones
// disabled, enabled and re-enumerated, and the whole device tree re-enumerated at the end.
#include <algorithm>
#include <cstring>
#include <functional>
#include <iostream>
#include <stdexcept>
#include <string>
#include <vector>

#include "access/PciFunctions.h"
#include "access/PowerSaving.h"
#include "access/RemovalCommand.h"
#include "common/CardFamily.h"
#include "common/PayloadFiles.h"
#include "common/Trace.h"

namespace {

// The system's own PowerShell, below the system folder: a program of that name in the current or
// the program's folder must not run in its place with this program's rights.
constexpr char kPowerShellBelowSystem[] = "\\WindowsPowerShell\\v1.0\\powershell.exe";

constexpr int kRemovalWaitRounds = 10;
constexpr DWORD kRemovalWaitMs = 1000;
constexpr ULONG kDeviceIdBufferSize = 512;

using FunctionAction = std::function<void(DEVINST devInst, const CString& strId, const CString& strVendor,
                                          const CString& strDevice)>;

// The four characters after the first `pszTag`; empty when the id has no such tag.
CString strIdField(const CString& strId, const char* pszTag) {
    const int nAt = strId.Find(pszTag);
    if (nAt < 0) return CString();
    return strId.Mid(nAt + static_cast<int>(std::strlen(pszTag)), 4);
}

// A folder that the platform writes into a buffer of MAX_PATH characters by `fnGet(buffer, size)`;
// throws when it cannot be had whole.
template <typename GetFolder>
CString strPlatformFolder(GetFolder fnGet) {
    char szFolder[MAX_PATH] = {};
    const DWORD dwLength = fnGet(szFolder, MAX_PATH);
    if (dwLength == 0 || dwLength >= MAX_PATH) throw std::runtime_error("a folder of the platform cannot be had");
    return CString(szFolder);
}

CString strSystemPowerShell() {
    return strPlatformFolder([](LPSTR psz, DWORD n) { return GetSystemDirectoryA(psz, n); }) + kPowerShellBelowSystem;
}

CString strRemovalLaunch(const CString& strPowerShell, const CString& strWorkDir) {
    const CString strCurrent = strPlatformFolder([](LPSTR psz, DWORD n) { return GetCurrentDirectoryA(n, psz); });
    return strRemovalParameters(strPowerShell, strCurrent, payload::strPath(strWorkDir, payload::kRemovalScript));
}

// The present PCI functions; on failure the message is on the error stream.
winplat::unique_hdevinfo hPciFunctions() {
    winplat::unique_hdevinfo devices(
        SetupDiGetClassDevsA(nullptr, "PCI", nullptr, DIGCF_PRESENT | DIGCF_ALLCLASSES));
    if (!devices) {
        std::cerr << "SetupDiGetClassDevs failed." << std::endl;
    }
    return devices;
}

void vForEachListed(HDEVINFO hDevices, family::Role role, const FunctionAction& action) {
    SP_DEVINFO_DATA devData = {};
    devData.cbSize = sizeof devData;
    for (DWORD index = 0; SetupDiEnumDeviceInfo(hDevices, index, &devData); ++index) {
        char szId[kDeviceIdBufferSize] = {};
        if (CM_Get_Device_IDA(devData.DevInst, szId, kDeviceIdBufferSize, 0) != CR_SUCCESS) continue;
        const CString strId(szId, static_cast<int>(strnlen(szId, sizeof szId)));
        const CString strVendor = strIdField(strId, "VEN_");
        const CString strDevice = strIdField(strId, "DEV_");
        if (family::bHasRole(strVendor, strDevice, role)) action(devData.DevInst, strId, strVendor, strDevice);
    }
}

// The common walk over a fresh device list: 1 when none was obtained, else 0.
int nWalkPresent(family::Role role, const FunctionAction& action) {
    const winplat::unique_hdevinfo devices = hPciFunctions();
    if (!devices) return 1;
    vForEachListed(devices.get(), role, action);
    return 0;
}

// "Hardware ID: " and the id, then the configuration manager's operation and its outcome.
FunctionAction fnOperation(CONFIGRET(WINAPI* operation)(DEVINST, ULONG), ULONG ulFlags, const char* pszFailure,
                           const char* pszSuccess, const std::function<void(const CString&)>& onSuccess = {}) {
    return [=](DEVINST devInst, const CString& strId, const CString&, const CString&) {
        std::cout << "Hardware ID: " << strId.GetString() << std::endl;
        const CONFIGRET cr = operation(devInst, ulFlags);
        if (cr != CR_SUCCESS) {
            std::cerr << pszFailure << static_cast<unsigned long>(cr) << std::endl;
            return;
        }
        if (onSuccess) onSuccess(strId);
        std::cout << pszSuccess << std::endl;
    };
}

FunctionAction fnEnable(const std::function<void(const CString&)>& onEnabled) {
    return fnOperation(CM_Enable_DevNode, 0, "CM_Enable_DevNode failed with error code ", "Enable Disable.", onEnabled);
}

// The disabled flag (CONFIGFLAG_DISABLED) of the function's "ConfigFlags" value, the other flags
// there being the platform's; the result is not examined.
void vWriteConfigFlags(const CString& strId, bool bDisabled) {
    constexpr DWORD kConfigFlagDisabled = 0x1;
    PowerSaving::bRegistrySetFlags("SYSTEM\\CurrentControlSet\\Enum\\" + strId + "\\", "ConfigFlags",
                                   kConfigFlagDisabled, bDisabled);
}

void vStreamHex(const char* pszText, CONFIGRET cr) {
    std::cout << pszText << std::hex << static_cast<unsigned long>(cr) << std::dec << "\n" << std::flush;
}

}  // namespace

int PciFunctions::nDisablePCIBridge(const CString& strWorkDir) {
    const winplat::unique_hdevinfo devices = hPciFunctions();
    if (!devices) return 1;
    if (Record().bFunctionsRemoving()) nRemoveUSB4(strWorkDir);
    vTrace("\r\n%s:%d: nRemoveUSB4 finish.", "Utility::nDisablePCIBridge", __LINE__);
    // The list was taken before the removal: functions the script removed answer as gone.
    vForEachListed(devices.get(), family::kControllerFunction,
                   [this](DEVINST devInst, const CString& strId, const CString&, const CString&) {
                       vDisable(devInst, strId);
                   });
    return 0;
}

// Recorded before it is disabled; a function whose change cannot be recorded stays enabled.
void PciFunctions::vDisable(DEVINST devInst, const CString& strId) {
    std::cout << "Hardware ID: " << strId.GetString() << std::endl;
    if (!Record().bFunctionDisabling(strId)) return;
    const CONFIGRET cr = CM_Disable_DevNode(devInst, CM_DISABLE_UI_NOT_OK);
    if (cr != CR_SUCCESS) {
        Record().vFunctionEnabled(strId);
        std::cerr << "CM_Disable_DevNode failed with error code " << static_cast<unsigned long>(cr) << std::endl;
        return;
    }
    vWriteConfigFlags(strId, true);
    std::cout << "Device Disable." << std::endl;
}

int PciFunctions::nEnablePCIBridge() {
    return nWalkPresent(family::kControllerFunction, fnEnable([this](const CString& strId) { vEnabledAgain(strId); }));
}

// By the instance id each was recorded with, not by a new device list, so that a list that cannot
// be had does not leave them off.
int PciFunctions::nEnableDisabledPCIBridge() {
    const std::vector<CString> astrDisabled = Record().DisabledFunctions();
    for (const CString& strId : astrDisabled) {
        std::cout << "Hardware ID: " << strId.GetString() << std::endl;
        std::string id(strId.GetString());
        DEVINST devInst = 0;
        CONFIGRET cr = CM_Locate_DevNodeA(&devInst, id.data(), CM_LOCATE_DEVNODE_NORMAL);
        if (cr == CR_SUCCESS) cr = CM_Enable_DevNode(devInst, 0);
        if (cr != CR_SUCCESS) {
            std::cerr << "CM_Enable_DevNode failed with error code " << static_cast<unsigned long>(cr) << std::endl;
            continue;
        }
        vEnabledAgain(strId);
        std::cout << "Enable Disable." << std::endl;
    }
    return 0;
}

void PciFunctions::vPutFunctionsBack() {
    nEnableDisabledPCIBridge();
    if (Record().bFunctionsRemoved()) bReenumerateDevTree();
}

// A function enabled again loses the disabled flag this program wrote for it, so that it does not
// come back disabled after a restart; a flag it did not write is the platform's.
void PciFunctions::vEnabledAgain(const CString& strId) {
    if (!Record().bDisabled(strId)) return;
    vWriteConfigFlags(strId, false);
    Record().vFunctionEnabled(strId);
}

int PciFunctions::nRestartPCIBridge() {
    return nWalkPresent(family::kControllerFunction, fnOperation(CM_Reenumerate_DevNode, 0,
                                                          "CM_Reenumerate_DevNode failed with error code ",
                                                          "Device restarted."));
}

int PciFunctions::nDisableU4() {
    int nFound = 0;
    const int nResult = nWalkPresent(family::kUsb4Function, [&nFound](DEVINST, const CString& strId,
                                                               const CString& strVendor, const CString& strDevice) {
        vTrace("\r\n%s:%d: Find device....[%s][%s][%s]", "Utility::nDisableU4", __LINE__, strVendor.GetString(),
               strDevice.GetString(), strId.GetString());
        ++nFound;
    });
    return nResult == 1 ? 1 : nFound;
}

int PciFunctions::nRemoveUSB4(const CString& strWorkDir) {
    try {
        const CString strPowerShell = strSystemPowerShell();
        ShellExecuteA(nullptr, "open", strPowerShell, strRemovalLaunch(strPowerShell, strWorkDir), nullptr, SW_HIDE);
        // The script runs in other processes; its end shows only as the functions going.
        for (int nRound = 0; nDisableU4() >= 1 && nRound < kRemovalWaitRounds; ++nRound) {
            vTrace("\r\n%s:%d: Wait for nRemoveUSB4....", "Utility::nRemoveUSB4", __LINE__);
            Sleep(kRemovalWaitMs);
        }
    } catch (...) {
        vTrace("\r\n%s:%d: dwErrorCode %d ", "Utility::nRemoveUSB4", __LINE__, static_cast<int>(GetLastError()));
    }
    return 1;
}

int PciFunctions::bReenumerateDevTree() {
    DEVINST root = 0;
    CONFIGRET cr = CM_Locate_DevNodeA(&root, nullptr, CM_LOCATE_DEVNODE_NORMAL);
    if (cr != CR_SUCCESS) {
        vStreamHex("CM_Locate_DevNode failed: ", cr);
        return 0;
    }
    cr = CM_Reenumerate_DevNode(root, 0);
    if (cr != CR_SUCCESS) {
        vStreamHex("CM_Reenumerate_DevNode failed: ", cr);
        return 0;
    }
    Record().vTreeReenumerated();
    return 1;
}

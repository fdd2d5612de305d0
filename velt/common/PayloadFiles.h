// The names of the payload files in the work folder, and how a payload file's path is formed.
// The extraction writes them, the IO binding loads one, the close paths delete them.
#pragma once

#include "afxwin.h"

namespace payload {

inline constexpr char kIoLibrary[] = "nrviodll.dll";
inline constexpr char kRuntimeDll[] = "vcruntime140.dll";
inline constexpr char kRemovalScript[] = "RemoteUSB4.ps1";
inline constexpr char kDriverSys[] = "nrvfilter64.sys";
inline constexpr char kDriverInf[] = "nrvfilter64.inf";
inline constexpr char kDriverCat[] = "nrvfilter64.cat";
inline constexpr char kDeviceConsole[] = "devconAMD64.exe";
// The firmware image the automatic update writes.
inline constexpr char kFirmwareImage[] = "NRVXu717FW.rom";

// A payload file's path: the folder (ending in a backslash) followed directly by the name.
inline CString strPath(const CString& strFolder, const char* pszName) {
    CString strFile;
    strFile.Format("%s%s", strFolder.GetString(), pszName);
    return strFile;
}

}  // namespace payload

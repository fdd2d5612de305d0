// Owning wrappers for the platform's handles: an alias of the one owner template per kind.
#pragma once

#include "winplat/unique_any.h"

namespace winplat {

using unique_hmodule = unique_any<HMODULE, &FreeLibrary>;
using unique_handle = unique_any<HANDLE, &CloseHandle>;
using unique_hfile = unique_any<HANDLE, &CloseHandle, NullOrMinusOneIsInvalid>;
using unique_hkey = unique_any<HKEY, &RegCloseKey>;
using unique_hlocal = unique_any<HLOCAL, &LocalFree>;
using unique_hdevinfo = unique_any<HDEVINFO, &SetupDiDestroyDeviceInfoList, MinusOneIsInvalid>;

}  // namespace winplat

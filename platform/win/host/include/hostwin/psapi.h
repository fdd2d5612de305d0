// Process status: the exports of the platform's built-in "PSAPI.DLL". Programs reach them through
// LoadLibraryA and GetProcAddress, as on the platform, where no import library is needed.
#pragma once

#include "hostwin/types.h"

BOOL WINAPI EnumProcesses(DWORD* lpidProcess, DWORD cb, LPDWORD lpcbNeeded);
BOOL WINAPI EnumProcessModules(HANDLE hProcess, HMODULE* lphModule, DWORD cb, LPDWORD lpcbNeeded);
DWORD WINAPI GetModuleBaseNameA(HANDLE hProcess, HMODULE hModule, LPSTR lpBaseName, DWORD nSize);

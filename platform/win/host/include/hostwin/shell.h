// The shell's ShellExecuteA: a program started by name, as the shell starts it.
#pragma once

#include "hostwin/types.h"

// Failure results of ShellExecuteA (values up to 32); a success is any value above 32.
#define SE_ERR_FNF 2
#define SE_ERR_PNF 3
#define SE_ERR_ACCESSDENIED 5
#define SE_ERR_NOASSOC 31

HINSTANCE WINAPI ShellExecuteA(HWND hwnd, LPCSTR lpOperation, LPCSTR lpFile, LPCSTR lpParameters,
                               LPCSTR lpDirectory, INT nShowCmd);

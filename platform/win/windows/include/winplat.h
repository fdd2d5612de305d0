// The Windows API subset the programs use: on Windows, the system's own headers.
#pragma once

#include <windows.h>
#include <commctrl.h>
#include <setupapi.h>
#include <cfgmgr32.h>
#include <shellapi.h>
#include <sddl.h>
#include <io.h>
#include <errno.h>

#include "winplat/unique.h"

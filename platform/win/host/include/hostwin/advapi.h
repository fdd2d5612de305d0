// Registry value types, as registry values and SetupAPI device properties report them.
#pragma once

#include "hostwin/types.h"

#define REG_NONE 0
#define REG_SZ 1
#define REG_BINARY 3
#define REG_DWORD 4
#define REG_MULTI_SZ 7

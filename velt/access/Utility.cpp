#include "access/Utility.h"

Utility g_Utility;

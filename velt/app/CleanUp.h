// What every close path of the dialog does: power saving back on, the IO library released, the
// payload deleted.
#pragma once

#include "access/LoadDLL.h"
#include "access/Utility.h"

void vCleanUp(Utility& utility, CLoadDLL& io, const CString& strWorkDir);

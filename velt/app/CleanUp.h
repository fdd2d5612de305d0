// Every way out of velt: what the run changed on the machine put back in the reverse order of the
// changes (the card's functions enabled and the device tree re-enumerated, power saving on), the
// IO library released, the payload deleted. What is back already is not touched again, so a
// second pass does nothing.
#pragma once

#include "access/LoadDLL.h"
#include "access/Utility.h"

void vCleanUp(Utility& utility, CLoadDLL& io, const CString& strWorkDir);

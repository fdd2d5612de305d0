// Device-control operations on the machine, as one object: the root hubs' power saving
// (PowerSaving.h) and the controller's functions (PciFunctions.h). The one global object owns the
// hubs a disabling pass switched off and the functions it disabled, so that the exit and the stops
// put back exactly those.
#pragma once

#include "access/PciFunctions.h"
#include "access/PowerSaving.h"

class Utility : public PowerSaving, public PciFunctions {};

extern Utility g_Utility;

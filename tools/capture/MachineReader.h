// Reads the machine through the platform, by the calls velt makes, and changes nothing: no driver,
// no IO library, no device operation, no registry write.
#pragma once

#include "Description.h"

capture::Capture ReadMachine();

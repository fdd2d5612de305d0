// The thirteen entry points of the IO library, as velt binds them by name.
#pragma once

#include <cstdint>

extern "C" {
NRVIODLL_EXPORT uint8_t LoadNrvIODriver();
NRVIODLL_EXPORT uint8_t UnloadNrvIODriver();
NRVIODLL_EXPORT int fwUpdate(uint8_t eraseCommand, uint32_t imageSize, uint8_t* image);
NRVIODLL_EXPORT int ReadFwVersion(uint8_t selector, uint8_t* buffer15);
NRVIODLL_EXPORT int ReadSPIflashID(uint8_t* buffer100);
NRVIODLL_EXPORT uint8_t ReadBoardVersion(uint8_t* buffer20);
NRVIODLL_EXPORT uint8_t ReadChipVersion(uint8_t* buffer20);
NRVIODLL_EXPORT int FWrestart();
NRVIODLL_EXPORT uint8_t ReadxhciStatus(uint8_t* buffer20);
NRVIODLL_EXPORT uint8_t ReadDPStatus(uint8_t* buffer20);
NRVIODLL_EXPORT uint8_t StartNrvIODriver();
NRVIODLL_EXPORT uint8_t ReadDownStreamPortState(uint8_t* buffer20);
NRVIODLL_EXPORT uint8_t LinkNrvIODriver(uint8_t bus, uint8_t device, uint8_t function);
}

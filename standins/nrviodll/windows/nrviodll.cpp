// The IO library on Windows: there is no card to reach, so the driver never loads and every
// later call fails as it would before LoadNrvIODriver.
#include "nrviodll.h"

uint8_t LoadNrvIODriver() { return 0; }
uint8_t UnloadNrvIODriver() { return 0; }
uint8_t StartNrvIODriver() { return 0; }
uint8_t LinkNrvIODriver(uint8_t, uint8_t, uint8_t) { return 0; }
uint8_t ReadBoardVersion(uint8_t*) { return 0; }
uint8_t ReadChipVersion(uint8_t*) { return 0; }
uint8_t ReadDownStreamPortState(uint8_t*) { return 0; }
uint8_t ReadxhciStatus(uint8_t*) { return 0; }
uint8_t ReadDPStatus(uint8_t*) { return 0; }
int ReadFwVersion(uint8_t, uint8_t*) { return 0; }
int ReadSPIflashID(uint8_t*) { return 0; }
int fwUpdate(uint8_t, uint32_t, uint8_t*) { return 0; }
int FWrestart() { return 0; }

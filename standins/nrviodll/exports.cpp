// The exported entry points, each dispatched to its work (LinkNrvIODriver is in link.cpp).
#include "card.h"
#include "nrviodll.h"

using nrvio::dispatch;
namespace impl = nrvio::impl;

uint8_t LoadNrvIODriver() { return dispatch<&impl::LoadNrvIODriver>("LoadNrvIODriver"); }
uint8_t UnloadNrvIODriver() { return dispatch<&impl::UnloadNrvIODriver>("UnloadNrvIODriver"); }
int fwUpdate(uint8_t eraseCommand, uint32_t imageSize, uint8_t* image) {
    return dispatch<&impl::fwUpdate>("fwUpdate", eraseCommand, imageSize, image);
}
int ReadFwVersion(uint8_t selector, uint8_t* buffer15) {
    return dispatch<&impl::ReadFwVersion>("ReadFwVersion", selector, buffer15);
}
int ReadSPIflashID(uint8_t* buffer100) { return dispatch<&impl::ReadSPIflashID>("ReadSPIflashID", buffer100); }
uint8_t ReadBoardVersion(uint8_t* buffer20) { return dispatch<&impl::ReadBoardVersion>("ReadBoardVersion", buffer20); }
uint8_t ReadChipVersion(uint8_t* buffer20) { return dispatch<&impl::ReadChipVersion>("ReadChipVersion", buffer20); }
int FWrestart() { return dispatch<&impl::FWrestart>("FWrestart"); }
uint8_t ReadxhciStatus(uint8_t* buffer20) { return dispatch<&impl::ReadxhciStatus>("ReadxhciStatus", buffer20); }
uint8_t ReadDPStatus(uint8_t* buffer20) { return dispatch<&impl::ReadDPStatus>("ReadDPStatus", buffer20); }
uint8_t StartNrvIODriver() { return dispatch<&impl::StartNrvIODriver>("StartNrvIODriver"); }
uint8_t ReadDownStreamPortState(uint8_t* buffer20) {
    return dispatch<&impl::ReadDownStreamPortState>("ReadDownStreamPortState", buffer20);
}

// Decoding of the controller's xHCI and DisplayPort status bytes into the record's port texts.
#pragma once

#include "discovery/ControllerRecord.h"

// Both take the first eight bytes of a successful status read: port 1 from bytes 0-3, port 2
// from bytes 4-7. Every text of both ports is rebuilt.
void vDecodeXhciStatus(const BYTE* abStatus, ControllerRecord& record);
void vDecodeDpStatus(const BYTE* abStatus, ControllerRecord& record);

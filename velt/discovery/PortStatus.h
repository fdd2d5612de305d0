// Decoding of the controller's xHCI and DisplayPort status bytes into the record's port texts.
#pragma once

#include <cstddef>
#include <span>

#include "discovery/ControllerRecord.h"

// The bytes of a successful status read that hold the two ports: port 1 in bytes 0-3, port 2 in
// bytes 4-7.
inline constexpr size_t kPortStatusBytes = 8;
using PortStatusBytes = std::span<const BYTE, kPortStatusBytes>;

// Every text of both ports is rebuilt.
void vDecodeXhciStatus(PortStatusBytes abStatus, ControllerRecord& record);
void vDecodeDpStatus(PortStatusBytes abStatus, ControllerRecord& record);

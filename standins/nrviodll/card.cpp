#include "card.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>

#include "common/ImageLayout.h"
#include "nrviodll.h"
#include "simpc/card.h"
#include "simpc/transcript.h"

namespace nrvio {
namespace {

using simpc::Bytes;
using simpc::ControllerState;

constexpr size_t kVersionBlockSize = 10;
constexpr size_t kStatusSize = 8;

constexpr uint8_t kChipErase60 = 0x60;
constexpr uint8_t kChipEraseC7 = 0xC7;

// Parts whose chip erase takes only one of the two usual opcodes, by JEDEC id, from their data
// sheets (kept apart from velt's own table, so that a wrong opcode in velt fails here). Every
// other part takes both, as JEDEC parts do.
struct EraseOnly {
    uint8_t jedecId[3];
    uint8_t opcode;
};
constexpr EraseOnly kEraseOnly[] = {
    {{0xBF, 0x48, 0xBF}, kChipErase60},  // SST 25VF512A
    {{0xBF, 0x43, 0xBF}, kChipErase60},  // SST 25VF020
};

// Whether the linked part's chip erase takes `opcode`; a part that does not leaves its flash as
// it was.
bool erase_taken(const ControllerState& controller, uint8_t opcode) {
    if (opcode != kChipErase60 && opcode != kChipEraseC7) return false;
    if (!controller.spiId || controller.spiId->size() != 3) return true;
    for (const EraseOnly& part : kEraseOnly) {
        if (std::equal(std::begin(part.jedecId), std::end(part.jedecId), controller.spiId->begin())) {
            return opcode == part.opcode;
        }
    }
    return true;
}

std::string hex(const uint8_t* bytes, size_t size) {
    std::string text;
    char digits[4];
    for (size_t i = 0; i < size; ++i) {
        std::snprintf(digits, sizeof(digits), i ? " %02X" : "%02X", bytes[i]);
        text += digits;
    }
    return text;
}

// The version bytes of the flash's image; nullopt when the flash is not a file. Only those bytes
// are read: the rest of a flash is no concern of a version read. Past the file's end the part is
// erased, so those bytes read as 0xFF.
std::optional<Bytes> image_version(const std::string& hostPath) {
    constexpr uint8_t kErased = 0xFF;
    std::error_code error;
    if (!std::filesystem::is_regular_file(hostPath, error)) {
        return std::nullopt;
    }
    std::ifstream in(hostPath, std::ios::binary);
    Bytes version(image::kVersionSize, kErased);
    if (in.seekg(image::kVersionOffset)) {
        in.read(reinterpret_cast<char*>(version.data()), image::kVersionSize);
    }
    return version;
}

// The running firmware's block as the flash image gives it: its version bytes, then zeros.
std::optional<Bytes> fw_block_from_flash(const ControllerState& controller) {
    if (!controller.flashImage) {
        return std::nullopt;
    }
    std::optional<Bytes> block = image_version(*controller.flashImage);
    if (block) {
        block->resize(kVersionBlockSize, 0);
    }
    return block;
}

std::optional<Bytes> version_block(const ControllerState& controller, uint8_t selector) {
    const simpc::VersionBlocks& versions = controller.versions;
    switch (selector) {
        case 0x01: return versions.icm;
        case 0x02: return versions.xhci;
        case 0x04: return versions.sb;
        case 0x08: return versions.dp;
        case 0x10: return Bytes(kVersionBlockSize, 0);
        case 0x20: return versions.fwFromImage ? fw_block_from_flash(controller) : versions.fw;
        default: return std::nullopt;
    }
}

// Copies up to `size` bytes of `source` into `buffer`; false when there is nothing to copy.
bool copy_out(const std::optional<Bytes>& source, uint8_t* buffer, size_t size) {
    if (!source || !buffer) {
        return false;
    }
    std::copy_n(source->begin(), std::min(size, source->size()), buffer);
    return true;
}

uint8_t result_byte(const char* call, bool ok, const uint8_t* out, size_t size) {
    return static_cast<uint8_t>(record(call, nlohmann::json::array(), ok ? 1 : 0, ok ? out : nullptr, size));
}

// A one-byte code of the linked controller in byte 0.
uint8_t read_code(const char* call, uint8_t ControllerState::*field, uint8_t* buffer20) {
    const ControllerState* linked = simpc::card().linked();
    const bool ok = linked && buffer20;
    if (ok) {
        buffer20[0] = linked->*field;
    }
    return result_byte(call, ok, buffer20, 1);
}

uint8_t read_status(const char* call, const std::optional<Bytes> ControllerState::*field, uint8_t* buffer20) {
    const ControllerState* linked = simpc::card().linked();
    const bool ok = linked && copy_out(linked->*field, buffer20, kStatusSize);
    return result_byte(call, ok, buffer20, kStatusSize);
}

}  // namespace

int record(const char* call, nlohmann::json args, int result, const uint8_t* out, size_t size) {
    nlohmann::json event = {{"ev", "io"}, {"call", call}, {"args", std::move(args)}, {"result", result}};
    if (out) {
        event["out"] = hex(out, size);
    }
    simpc::record(std::move(event));
    return result;
}

}  // namespace nrvio

// The entry points' work; exports.cpp dispatches the calls to them.
namespace nrvio::impl {

uint8_t LoadNrvIODriver() {
    simpc::CardState& card = simpc::card();
    const int result = card.next_load_result();
    card.driver_load_result(result);
    return static_cast<uint8_t>(record("LoadNrvIODriver", nlohmann::json::array(), result));
}

uint8_t UnloadNrvIODriver() {
    simpc::card().driver_unloaded();
    return nrvio::result_byte("UnloadNrvIODriver", true, nullptr, 0);
}

uint8_t StartNrvIODriver() {
    return nrvio::result_byte("StartNrvIODriver", simpc::card().driver_loaded(), nullptr, 0);
}

uint8_t ReadBoardVersion(uint8_t* buffer20) {
    return nrvio::read_code("ReadBoardVersion", &simpc::ControllerState::board, buffer20);
}

uint8_t ReadChipVersion(uint8_t* buffer20) {
    return nrvio::read_code("ReadChipVersion", &simpc::ControllerState::chip, buffer20);
}

// The downstream ports' raw state: the xHCI bytes, then the DisplayPort bytes.
uint8_t ReadDownStreamPortState(uint8_t* buffer20) {
    const simpc::ControllerState* linked = simpc::card().linked();
    const bool ok = linked && buffer20;
    if (ok) {
        std::fill_n(buffer20, 2 * nrvio::kStatusSize, 0);
        nrvio::copy_out(linked->xhciStatus, buffer20, nrvio::kStatusSize);
        nrvio::copy_out(linked->dpStatus, buffer20 + nrvio::kStatusSize, nrvio::kStatusSize);
    }
    return nrvio::result_byte("ReadDownStreamPortState", ok, buffer20, 2 * nrvio::kStatusSize);
}

uint8_t ReadxhciStatus(uint8_t* buffer20) {
    return nrvio::read_status("ReadxhciStatus", &simpc::ControllerState::xhciStatus, buffer20);
}

uint8_t ReadDPStatus(uint8_t* buffer20) {
    return nrvio::read_status("ReadDPStatus", &simpc::ControllerState::dpStatus, buffer20);
}

int ReadFwVersion(uint8_t selector, uint8_t* buffer15) {
    const simpc::ControllerState* linked = simpc::card().linked();
    const bool ok =
        linked && nrvio::copy_out(nrvio::version_block(*linked, selector), buffer15, nrvio::kVersionBlockSize);
    return record("ReadFwVersion", {selector}, ok ? 1 : 0, ok ? buffer15 : nullptr, nrvio::kVersionBlockSize);
}

int ReadSPIflashID(uint8_t* buffer100) {
    const simpc::ControllerState* linked = simpc::card().linked();
    const bool ok = linked && nrvio::copy_out(linked->spiId, buffer100, 3);
    return record("ReadSPIflashID", nlohmann::json::array(), ok ? 1 : 0, ok ? buffer100 : nullptr, 3);
}

// Erases with the given chip-erase opcode, if the part takes it, and programs the image; the
// controller's configured result decides whether the write took.
int fwUpdate(uint8_t eraseCommand, uint32_t imageSize, uint8_t* image) {
    simpc::ControllerState* linked = simpc::card().linked();
    int result = 0;
    if (linked && nrvio::erase_taken(*linked, eraseCommand) && image && imageSize > 0) {
        result = linked->fwUpdateResult;
        if (result == 1 && !simpc::card().program_flash(*linked, image, imageSize)) result = 0;
    }
    char crc[9] = "";
    if (image) std::snprintf(crc, sizeof crc, "%08X", static_cast<unsigned>(simpc::bytes_crc32(image, imageSize)));
    return record("fwUpdate", {eraseCommand, imageSize, crc}, result);
}

int FWrestart() {
    return record("FWrestart", nlohmann::json::array(), simpc::card().linked() ? 1 : 0);
}

}  // namespace nrvio::impl

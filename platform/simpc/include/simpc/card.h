// The card's running state: what the stand-in IO library has done to it during this boot. Made
// from the description at boot, dropped at shutdown; the transcript only records the calls.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <span>
#include <vector>

#include "simpc/machine.h"

namespace simpc {

// A controller as it now stands: the described one, whose flash (flashImage, versions.fw) changes
// when it is programmed.
using ControllerState = ControllerDesc;

// Whether the controller's upstream-port function answers on the bus: a PCI function that is not
// enabled (disabled, removed) takes no reads or writes.
using FunctionAnswers = std::function<bool(const ControllerState& controller)>;

class CardState {
public:
    // Without `answers` every controller answers (the IO library on Windows has no device tree).
    CardState(const CardDesc& described, const std::filesystem::path& flashFolder, FunctionAnswers answers = {});
    CardState(const CardState&) = delete;
    CardState& operator=(const CardState&) = delete;

    // The next result of LoadNrvIODriver, counting the call.
    int next_load_result();
    bool driver_loaded() const { return driverLoaded_; }
    // A load that fails leaves a driver that was already loaded in place.
    void driver_load_result(int result);
    void driver_unloaded();

    // In description order; tests may change one in place.
    std::span<ControllerState> controllers() { return controllers_; }
    // Null for a location that has no controller.
    ControllerState* find(uint8_t bus, uint8_t dev, uint8_t func);
    // Null while none is linked, or while the linked one's function does not answer.
    ControllerState* linked() const;
    void link(ControllerState* controller) { linked_ = controller; }

    // Programs `image` into the controller's flash, kept under the root so that a later run on the
    // same root finds it: the chip erase empties it, then its pages are written in order while the
    // card is busy for the part's erase and program time, so that a cut (SIMPC_CUT) or an end from
    // outside leaves it erased past the last page written. An image larger than the part is cut
    // where the part ends: its pages up to there are programmed and the write fails there. False
    // when the image is not whole in the flash at the end.
    bool program_flash(ControllerState& controller, const uint8_t* image, uint32_t size);

private:
    std::filesystem::path flash_file(const ControllerState& controller) const;

    std::vector<int> loadResults_;
    size_t loadCalls_ = 0;
    bool driverLoaded_ = false;
    std::vector<ControllerState> controllers_;  // never resized, so pointers into it stay valid
    ControllerState* linked_ = nullptr;
    std::filesystem::path flashFolder_;
    FunctionAnswers answers_;
};

// The capacity of a flash part in bytes by its JEDEC identity's capacity code, as most makers give
// it (2 to the power of the code: 0x10 is 64 KiB, 0x14 is 1 MiB); nullopt for an identity that
// follows no such rule (a code outside 0x10..0x18) and for an identity that cannot be read.
std::optional<uint32_t> flash_capacity(const std::optional<Bytes>& spiId);
// CRC-32 (IEEE 802.3) of the bytes a program hands over, for the transcript.
uint32_t bytes_crc32(const uint8_t* bytes, size_t size);

// Makes the card from its description, its flash kept in `flashFolder`: at boot, or by the IO
// library on Windows, which has no simulated PC around it.
void start_card(const CardDesc& described, const std::filesystem::path& flashFolder, FunctionAnswers answers = {});
// The card of the booted machine; throws std::logic_error when none is booted.
CardState& card();

}  // namespace simpc

/*
 * Keeps the single card of a booted machine: its controllers, the results its driver loads give,
 * and one flash file per controller in a host folder. start_card builds it, taking a flash file
 * left from an earlier run as that controller's image, and card() hands it out until
 * internal::stop_card. program_flash writes an image into the file in steps, advances the clock by
 * the time the chip would take, and asks bytes_before_cut so that a planned power cut lands at the
 * chosen byte.
 */
#include "simpc/card.h"

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <optional>
#include <stdexcept>
#include <utility>

#include "internal.h"
#include "simpc/calls.h"
#include "simpc/clock.h"

namespace simpc {
namespace {

namespace fs = std::filesystem;

std::optional<CardState>& card_slot() {
    static std::optional<CardState> state;
    return state;
}

// A serial NOR flash of the card's class (8 Mbit), typical data-sheet figures.
constexpr uint32_t kChipEraseMs = 3000;
constexpr uint32_t kPageBytes = 256;
constexpr uint32_t kPageProgramUs = 700;
// Pages reach the flash file in steps of this many bytes, so that a program ended from outside
// while the clock is real leaves the part written up to a step.
constexpr uint32_t kStepBytes = 64 * kPageBytes;

// How long programming the pages that hold the first `bytes` bytes takes.
uint32_t program_ms(uint32_t bytes) {
    // Whole pages, rounded up, at 700 us each, then truncated to ms: 1000 bytes are 4 pages, 2800
    // us, so 2 ms.
    const uint64_t pages = (uint64_t{bytes} + kPageBytes - 1) / kPageBytes;
    return static_cast<uint32_t>(pages * kPageProgramUs / 1000);
}

// The file now stands for the firmware, so the controller's firmware version is dropped and marked
// as coming from the image.
void take_flash_from(ControllerState& controller, const fs::path& file) {
    controller.flashImage = file.string();
    controller.versions.fw.reset();
    controller.versions.fwFromImage = true;
}

}  // namespace

CardState::CardState(const CardDesc& described, const fs::path& flashFolder, FunctionAnswers answers)
    : loadResults_(described.loadDriverResults),
      controllers_(described.controllers),
      flashFolder_(flashFolder),
      answers_(std::move(answers)) {
    std::error_code ignored;
    for (ControllerState& controller : controllers_) {
        const fs::path kept = flash_file(controller);
        if (fs::is_regular_file(kept, ignored)) take_flash_from(controller, kept);
    }
}

// Gives the described results in order and repeats the last one once they run out, or 0 when none
// were described: {1, 5} gives 1, 5, 5, and so on.
int CardState::next_load_result() {
    const size_t call = loadCalls_++;
    return loadResults_.empty() ? 0 : loadResults_[std::min(call, loadResults_.size() - 1)];
}

void CardState::driver_load_result(int result) {
    // Only results 1 and 2 count as loaded, and either one also forgets the linked controller; any
    // other result changes neither.
    if (result == 1 || result == 2) {
        driverLoaded_ = true;
        linked_ = nullptr;
    }
}

void CardState::driver_unloaded() {
    driverLoaded_ = false;
    linked_ = nullptr;
}

ControllerState* CardState::find(uint8_t bus, uint8_t dev, uint8_t func) {
    const auto it = std::find_if(controllers_.begin(), controllers_.end(), [&](const ControllerState& c) {
        return c.bus == bus && c.dev == dev && c.func == func;
    });
    return it == controllers_.end() ? nullptr : &*it;
}

ControllerState* CardState::linked() const {
    // A linked controller is shown only while answers, when set, accepts it; otherwise null, as if
    // none were linked.
    return linked_ != nullptr && (!answers_ || answers_(*linked_)) ? linked_ : nullptr;
}

fs::path CardState::flash_file(const ControllerState& controller) const {
    char name[32];
    // Bus, device and function in hex: bus 1, device 0x1F, function 2 gives "flash-01-1F-2.rom".
    std::snprintf(name, sizeof(name), "flash-%02X-%02X-%X.rom", controller.bus, controller.dev, controller.func);
    return flashFolder_ / name;
}

// Returns false when the file cannot be opened or written, and also when the image is larger than
// the capacity, in which case only the part that fits is written. An unknown capacity takes the
// whole image.
bool CardState::program_flash(ControllerState& controller, const uint8_t* image, uint32_t size) {
    const std::optional<uint32_t> capacity = flash_capacity(controller.spiId);
    const uint32_t fits = capacity ? std::min(size, *capacity) : size;
    std::error_code ignored;
    fs::create_directories(flashFolder_, ignored);
    const fs::path file = flash_file(controller);
    // The chip erase: past what the file holds, the part reads as erased.
    std::ofstream flash(file, std::ios::binary | std::ios::trunc);
    if (!flash) return false;
    take_flash_from(controller, file);
    busy_ms(kChipEraseMs);
    const std::optional<uint32_t> cut = bytes_before_cut(kFlashWriteCall);
    for (uint32_t done = 0;;) {
        // The cut is checked before the end test, so a cut at 0 or at exactly fits bytes still
        // ends the process; a cut past fits is never met.
        if (cut == done) cut_power();
        if (done == fits) break;
        uint32_t next = std::min(fits, done + kStepBytes);
        // A step stops short at the cut, so the file holds exactly that many bytes when the power
        // goes: with a cut at 100, the first step writes 100 bytes, not 16384.
        if (cut && *cut > done && *cut < next) next = *cut;
        if (!flash.write(reinterpret_cast<const char*>(image + done), next - done).flush()) return false;
        // Charging the difference of the running totals keeps the ms rounding from adding up over
        // the steps.
        busy_ms(program_ms(next) - program_ms(done));
        done = next;
    }
    return fits == size;
}

// The third byte of a three-byte id is the log2 of the size in bytes: 0x14 gives 1 MiB. Other
// lengths, and codes outside 0x10 to 0x18, give nullopt.
std::optional<uint32_t> flash_capacity(const std::optional<Bytes>& spiId) {
    constexpr uint8_t kSmallestCode = 0x10;  // 64 KiB
    constexpr uint8_t kLargestCode = 0x18;   // 16 MiB, the most a flash image may hold here
    if (!spiId || spiId->size() != 3) return std::nullopt;
    const uint8_t code = (*spiId)[2];
    if (code < kSmallestCode || code > kLargestCode) return std::nullopt;
    return uint32_t{1} << code;
}

// Reflected CRC-32, computed bit by bit with polynomial 0xEDB88320 and an all-ones start and final
// XOR; empty input gives 0.
uint32_t bytes_crc32(const uint8_t* bytes, size_t size) {
    uint32_t crc = 0xFFFFFFFF;
    for (size_t i = 0; i < size; ++i) {
        crc ^= bytes[i];
        for (int bit = 0; bit < 8; ++bit) crc = (crc & 1) ? (crc >> 1) ^ 0xEDB88320 : crc >> 1;
    }
    return crc ^ 0xFFFFFFFF;
}

void start_card(const CardDesc& described, const fs::path& flashFolder, FunctionAnswers answers) {
    // A new boot replaces any card still left in the slot.
    card_slot().emplace(described, flashFolder, std::move(answers));
}

CardState& card() {
    if (!card_slot()) throw std::logic_error("the simulated PC is not booted: it has no card");
    return *card_slot();
}

namespace internal {

void stop_card() {
    card_slot().reset();
}

}  // namespace internal
}  // namespace simpc

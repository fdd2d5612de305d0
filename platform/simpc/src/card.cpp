#include "simpc/card.h"

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <optional>
#include <stdexcept>
#include <utility>

#include "internal.h"
#include "simpc/clock.h"

namespace simpc {
namespace {

namespace fs = std::filesystem;

std::optional<CardState>& card_slot() {
    static std::optional<CardState> state;
    return state;
}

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

int CardState::next_load_result() {
    const size_t call = loadCalls_++;
    return loadResults_.empty() ? 0 : loadResults_[std::min(call, loadResults_.size() - 1)];
}

void CardState::driver_load_result(int result) {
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
    return linked_ != nullptr && (!answers_ || answers_(*linked_)) ? linked_ : nullptr;
}

fs::path CardState::flash_file(const ControllerState& controller) const {
    char name[32];
    std::snprintf(name, sizeof(name), "flash-%02X-%02X-%X.rom", controller.bus, controller.dev, controller.func);
    return flashFolder_ / name;
}

bool CardState::program_flash(ControllerState& controller, const uint8_t* image, uint32_t size) {
    const std::optional<uint32_t> capacity = flash_capacity(controller.spiId);
    const uint32_t fits = capacity ? std::min(size, *capacity) : size;
    if (!keep_flash(controller, image, fits)) return false;
    busy_ms(flash_write_ms(fits));
    return fits == size;
}

// Written beside and renamed over, so a write that fails leaves the flash as it was.
bool CardState::keep_flash(ControllerState& controller, const uint8_t* bytes, uint32_t size) {
    std::error_code error;
    fs::create_directories(flashFolder_, error);
    const fs::path file = flash_file(controller);
    fs::path partial = file;
    partial += ".partial";
    {
        std::ofstream out(partial, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(bytes), size);
        if (!out.flush()) {
            fs::remove(partial, error);
            return false;
        }
    }
    fs::rename(partial, file, error);
    if (error) {
        fs::remove(partial, error);
        return false;
    }
    take_flash_from(controller, file);
    return true;
}

std::optional<uint32_t> flash_capacity(const std::optional<Bytes>& spiId) {
    constexpr uint8_t kSmallestCode = 0x10;  // 64 KiB
    constexpr uint8_t kLargestCode = 0x18;   // 16 MiB, the most a flash image may hold here
    if (!spiId || spiId->size() != 3) return std::nullopt;
    const uint8_t code = (*spiId)[2];
    if (code < kSmallestCode || code > kLargestCode) return std::nullopt;
    return uint32_t{1} << code;
}

uint32_t flash_write_ms(uint32_t size) {
    constexpr uint32_t kChipEraseMs = 3000;    // typical chip erase of an 8-Mbit part
    constexpr uint32_t kPageBytes = 256;
    constexpr uint32_t kPageProgramUs = 700;   // typical page program
    const uint64_t pages = (uint64_t{size} + kPageBytes - 1) / kPageBytes;
    return kChipEraseMs + static_cast<uint32_t>(pages * kPageProgramUs / 1000);
}

uint32_t bytes_crc32(const uint8_t* bytes, size_t size) {
    uint32_t crc = 0xFFFFFFFF;
    for (size_t i = 0; i < size; ++i) {
        crc ^= bytes[i];
        for (int bit = 0; bit < 8; ++bit) crc = (crc & 1) ? (crc >> 1) ^ 0xEDB88320 : crc >> 1;
    }
    return crc ^ 0xFFFFFFFF;
}

void start_card(const CardDesc& described, const fs::path& flashFolder, FunctionAnswers answers) {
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

#include "simpc/card.h"

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <optional>
#include <stdexcept>

#include "internal.h"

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

CardState::CardState(const CardDesc& described, const fs::path& flashFolder)
    : loadResults_(described.loadDriverResults), controllers_(described.controllers), flashFolder_(flashFolder) {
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

fs::path CardState::flash_file(const ControllerState& controller) const {
    char name[32];
    std::snprintf(name, sizeof(name), "flash-%02X-%02X-%X.rom", controller.bus, controller.dev, controller.func);
    return flashFolder_ / name;
}

void CardState::program_flash(ControllerState& controller, const uint8_t* image, uint32_t size) {
    fs::create_directories(flashFolder_);
    const fs::path file = flash_file(controller);
    std::ofstream(file, std::ios::binary | std::ios::trunc).write(reinterpret_cast<const char*>(image), size);
    take_flash_from(controller, file);
}

CardState& card() {
    if (!card_slot()) throw std::logic_error("the simulated PC is not booted: it has no card");
    return *card_slot();
}

namespace internal {

void start_card(const CardDesc& described, const fs::path& root) {
    card_slot().emplace(described, root / "card");
}

void stop_card() {
    card_slot().reset();
}

}  // namespace internal
}  // namespace simpc

// The stand-in IO library for the simulated-PC tests that reach the card through its entry points.
#pragma once

#include <dlfcn.h>

#include <cstdint>
#include <filesystem>
#include <vector>

#include <gtest/gtest.h>

#include "unit/machine_fixture.h"
#include "simpc/simpc.h"

// The stand-in IO library, loaded straight from the build: it meets this process's simulated PC.
class StandinCard : public MachineTest {
protected:
    void SetUp() override {
        library_ = dlopen(STANDIN_NRVIODLL, RTLD_NOW | RTLD_LOCAL);
        ASSERT_NE(library_, nullptr) << dlerror();
    }
    void TearDown() override {
        MachineTest::TearDown();
        if (library_ != nullptr) dlclose(library_);
    }
    template <typename Function>
    Function* entry(const char* name) {
        return reinterpret_cast<Function*>(dlsym(library_, name));
    }
    int load() { return entry<uint8_t()>("LoadNrvIODriver")(); }
    int start() { return entry<uint8_t()>("StartNrvIODriver")(); }
    int link(uint8_t bus) { return entry<uint8_t(uint8_t, uint8_t, uint8_t)>("LinkNrvIODriver")(bus, 0, 0); }
    int chip() {
        uint8_t buffer[20] = {};
        return entry<uint8_t(uint8_t*)>("ReadChipVersion")(buffer);
    }
    std::vector<uint8_t> firmware() {
        std::vector<uint8_t> block(15, 0xEE);
        const int ok = entry<int(uint8_t, uint8_t*)>("ReadFwVersion")(0x20, block.data());
        if (ok != 1) return {};
        block.resize(10);
        return block;
    }
    int update(std::vector<uint8_t> image) {
        return entry<int(uint8_t, uint32_t, uint8_t*)>("fwUpdate")(0xC7, static_cast<uint32_t>(image.size()),
                                                                    image.data());
    }
    void reboot_on(const std::filesystem::path& root) {
        simpc::shutdown(0);
        root_ = root;
        boot(R"({"card": {"loadDriverResults": [2, 0]}})");
    }

    void* library_ = nullptr;
};

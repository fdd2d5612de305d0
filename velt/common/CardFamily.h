// What velt knows of the card's family: its PCI functions by role, the device descriptions the scan
// looks for, its silicon revisions and chip names, and which image family fits which revision. A
// new board revision or controller id is one edit here; the checks at the end hold it together.
// The SPI flash parts are beside it, in SpiPartTable.h.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "afxwin.h"

namespace family {

// What velt does with a function of the family; a function may have several roles.
enum Role : unsigned {
    kUpstreamPort = 1u << 0,         // the scan makes a controller record of it
    kControllerFunction = 1u << 1,   // disabled, enabled and re-enumerated around the IO driver load
    kUsb4Function = 1u << 2,         // removed by the USB4 removal script before the load
    kRootHubController = 1u << 3,    // its root hubs' power saving is off during the update
};

struct PciFunction {
    uint16_t wVendor;
    uint16_t wDevice;
    unsigned roles;
};

inline constexpr PciFunction kPciFunctions[] = {
    {0x1022, 0x8C20, kUpstreamPort},
    {0x1022, 0x8C26, kUpstreamPort},
    {0x1E7C, 0x6D41, kUpstreamPort | kControllerFunction},
    {0x1E7C, 0x6D31, kUpstreamPort | kControllerFunction},
    {0x1E7C, 0x3E41, kUpstreamPort},
    {0x1E7C, 0x3E31, kUpstreamPort},
    {0x1022, 0x6D4A, kUpstreamPort},
    {0x1E7C, 0x6D4A, kUpstreamPort | kControllerFunction},
    {0x1E7C, 0x6D46, kControllerFunction | kUsb4Function | kRootHubController},
    {0x1E7C, 0x6D4C, kControllerFunction | kRootHubController},
    {0x1E7C, 0x6D43, kUsb4Function},
    {0x1E7C, 0x6D45, kUsb4Function},
};

// A function is looked at further only when its device description holds one of these
// (case-sensitive).
inline constexpr std::string_view kDescriptionKeys[] = {
    "xHCI", "eXtensible Host Controller", "PCI-to-PCI", "Upstream Switch Port", "Norvane PCI Upstream Port",
};

// A silicon revision as its chip-version byte gives it; the image rules also name revisions that
// no known byte gives (kNoCode).
inline constexpr int kNoCode = -1;
struct Revision {
    int nCode;
    std::string_view text;
};

inline constexpr Revision kRevisions[] = {
    {kNoCode, "A0"}, {0xB1, "A1"}, {kNoCode, "A2"}, {0xB2, "B0"}, {0xB3, "B1"}, {0xB4, "B2"},
    {0xB5, "B3"},    {0xB6, "B4"}, {0xB7, "B5"},    {0xB8, "B6"}, {0xB9, "B7"},
};

// The chip's name by its board-version byte.
inline constexpr uint8_t kLowPowerBoardBit = 0x01;
inline constexpr const char* kChipName = "NRV7170";
inline constexpr const char* kLowPowerChipName = "NRV7170L";

// The revisions an image family (the upper four bits of the image's family byte) fits; families
// not listed fit every revision.
struct ImageFamily {
    uint8_t byFamily;
    const char* revisions[7];  // null ends the list
};

inline constexpr ImageFamily kImageFamilies[] = {
    {0x0, {"A0", "A1", "A2"}},
    {0xF, {"A0", "A1", "A2"}},
    {0x1, {"B0"}},
    {0x2, {"B1", "B2", "B3", "B4", "B5", "B6", "B7"}},
};

// ---- Lookups ----

// The function's four hex digits as a hardware id writes them (upper case).
inline std::array<char, 5> IdText(uint16_t wId) {
    constexpr char kDigits[] = "0123456789ABCDEF";
    return {kDigits[wId >> 12], kDigits[(wId >> 8) & 0xF], kDigits[(wId >> 4) & 0xF], kDigits[wId & 0xF], '\0'};
}

// Whether the vendor and device texts of a hardware id (four characters each) name a function of
// the family with that role; the texts compare case-sensitively.
bool bHasRole(const CString& strVendor, const CString& strDevice, Role role);
bool bHasDescriptionKey(const CString& strDescription);
// The revision's text for a chip-version byte; empty for a byte outside the table.
const char* szRevision(uint8_t byChip);
const char* szChipName(uint8_t byBoard);
// Whether an image of that family fits the revision; true for a family the table does not list.
bool bFamilyFits(uint8_t byFamily, const CString& strRevision);

// ---- Checks ----

namespace check {

constexpr bool bUniqueFunctions() {
    for (size_t i = 0; i < std::size(kPciFunctions); ++i) {
        for (size_t j = i + 1; j < std::size(kPciFunctions); ++j) {
            if (kPciFunctions[i].wVendor == kPciFunctions[j].wVendor &&
                kPciFunctions[i].wDevice == kPciFunctions[j].wDevice) {
                return false;
            }
        }
    }
    return true;
}

// A hardware id writes an id as four hex digits; an id below 0x1000 would need a leading zero there.
constexpr bool bFourDigitIds() {
    for (const PciFunction& f : kPciFunctions) {
        if (f.wVendor < 0x1000 || f.wDevice < 0x1000 || f.roles == 0) return false;
    }
    return true;
}

constexpr bool bRevisionsNamedOnce() {
    for (size_t i = 0; i < std::size(kRevisions); ++i) {
        if (kRevisions[i].text.empty()) return false;
        for (size_t j = i + 1; j < std::size(kRevisions); ++j) {
            if (kRevisions[i].text == kRevisions[j].text) return false;
            if (kRevisions[i].nCode != kNoCode && kRevisions[i].nCode == kRevisions[j].nCode) return false;
        }
    }
    return true;
}

constexpr bool bKnownRevision(std::string_view text) {
    for (const Revision& revision : kRevisions) {
        if (revision.text == text) return true;
    }
    return false;
}

constexpr bool bFamiliesKnown() {
    for (size_t i = 0; i < std::size(kImageFamilies); ++i) {
        if (kImageFamilies[i].byFamily > 0xF || kImageFamilies[i].revisions[0] == nullptr) return false;
        for (const char* text : kImageFamilies[i].revisions) {
            if (text != nullptr && !bKnownRevision(text)) return false;
        }
        for (size_t j = i + 1; j < std::size(kImageFamilies); ++j) {
            if (kImageFamilies[i].byFamily == kImageFamilies[j].byFamily) return false;
        }
    }
    return true;
}

// An empty key would let every function through.
constexpr bool bDescriptionKeysNamedOnce() {
    for (size_t i = 0; i < std::size(kDescriptionKeys); ++i) {
        if (kDescriptionKeys[i].empty()) return false;
        for (size_t j = i + 1; j < std::size(kDescriptionKeys); ++j) {
            if (kDescriptionKeys[i] == kDescriptionKeys[j]) return false;
        }
    }
    return true;
}

}  // namespace check

static_assert(check::bUniqueFunctions(), "a PCI function is listed twice");
static_assert(check::bFourDigitIds(), "a PCI function without four-digit ids or without a role");
static_assert(check::bRevisionsNamedOnce(), "a revision without a text, or a text or code given twice");
static_assert(check::bFamiliesKnown(), "an image family listed twice, without revisions, or naming an unknown revision");
static_assert(check::bDescriptionKeysNamedOnce(), "a device description key empty or listed twice");

}  // namespace family

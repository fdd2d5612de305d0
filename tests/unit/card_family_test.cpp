// The card family's lookups, with literal expectations, and the removal script held to the table.
#include <fstream>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <utility>

#include <gtest/gtest.h>

#include "common/CardFamily.h"

namespace {

TEST(CardFamily, FunctionRoles) {
    struct Case {
        const char* pszVendor;
        const char* pszDevice;
        family::Role role;
        bool bHas;
    };
    const Case cases[] = {
        {"1E7C", "6D41", family::kUpstreamPort, true},     {"1022", "8C20", family::kUpstreamPort, true},
        {"1022", "6D4A", family::kUpstreamPort, true},     {"1E7C", "6D46", family::kUpstreamPort, false},
        {"1e7c", "6d41", family::kUpstreamPort, false},    {"1E7C", "6D46", family::kControllerFunction, true},
        {"1E7C", "6D4C", family::kControllerFunction, true}, {"1022", "6D4A", family::kControllerFunction, false},
        {"1E7C", "6D43", family::kControllerFunction, false}, {"1E7C", "6D46", family::kUsb4Function, true},
        {"1E7C", "6D41", family::kUsb4Function, false},    {"1E7C", "6D4C", family::kRootHubController, true},
        {"", "", family::kUpstreamPort, false},            {"1E7C", "6D4", family::kUpstreamPort, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(family::bHasRole(c.pszVendor, c.pszDevice, c.role), c.bHas)
            << c.pszVendor << " " << c.pszDevice << " " << c.role;
    }
}

TEST(CardFamily, RevisionsAndChipNames) {
    const std::pair<uint8_t, std::string> revisions[] = {{0xB1, "A1"}, {0xB2, "B0"}, {0xB9, "B7"},
                                                         {0xB0, ""},   {0xBA, ""},   {0xFF, ""}};
    for (const auto& [byChip, text] : revisions) EXPECT_EQ(family::szRevision(byChip), text) << int(byChip);
    EXPECT_STREQ(family::szChipName(0x00), "NRV7170");
    EXPECT_STREQ(family::szChipName(0xFE), "NRV7170");
    EXPECT_STREQ(family::szChipName(0x01), "NRV7170L");
    EXPECT_STREQ(family::szChipName(0x03), "NRV7170L");
}

TEST(CardFamily, DescriptionKeys) {
    const std::pair<const char*, bool> cases[] = {
        {"Norvane PCI Upstream Port", true},
        {"Norvane USB 3.20 eXtensible Host Controller - 1.20 (Microsoft)", true},
        {"AMD xHCI Controller", true},
        {"PCI-to-PCI Bridge", true},
        {"PCI Express Upstream Switch Port", true},
        {"Norvane PCI Port", false},
        {"XHCI Controller", false},
        {"pci-to-pci bridge", false},
        {"", false},
    };
    for (const auto& [pszDescription, bHas] : cases) {
        EXPECT_EQ(family::bHasDescriptionKey(pszDescription), bHas) << pszDescription;
    }
}

std::string CarriedScript() {
    std::ifstream in(REMOVAL_SCRIPT);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// The script velt carries sets the execution policy for its own run only: the person's own policy
// (CurrentUser, LocalMachine) is no business of a firmware update.
TEST(CardFamily, RemovalScriptLeavesThePersonsExecutionPolicyAlone) {
    const std::string script = CarriedScript();
    ASSERT_FALSE(script.empty()) << REMOVAL_SCRIPT;
    const std::regex policy(R"(Set-ExecutionPolicy\b[^\r\n]*)", std::regex::icase);
    std::smatch found;
    ASSERT_TRUE(std::regex_search(script, found, policy));
    EXPECT_EQ(found.str(), "Set-ExecutionPolicy -Scope Process RemoteSigned -Force");
    EXPECT_EQ(std::distance(std::sregex_iterator(script.begin(), script.end(), policy), std::sregex_iterator()), 1);
}

// The script velt carries removes exactly the functions of the USB4 side, whatever else it says.
TEST(CardFamily, RemovalScriptMatchesUsb4Functions) {
    const std::string script = CarriedScript();
    ASSERT_FALSE(script.empty()) << REMOVAL_SCRIPT;
    const std::regex pattern(R"(InstanceId -like "PCI\\VEN_([0-9A-F]{4})&DEV_([0-9A-F]{4})\*")");
    std::set<std::string> removed;
    for (auto it = std::sregex_iterator(script.begin(), script.end(), pattern); it != std::sregex_iterator(); ++it) {
        removed.insert((*it)[1].str() + "&" + (*it)[2].str());
    }
    std::set<std::string> usb4;
    for (const family::PciFunction& function : family::kPciFunctions) {
        if (function.roles & family::kUsb4Function) {
            usb4.insert(std::string(family::IdText(function.wVendor).data()) + "&" + family::IdText(function.wDevice).data());
        }
    }
    EXPECT_EQ(removed, usb4);
}

}  // namespace

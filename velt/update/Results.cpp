#include "update/Results.h"

#include <algorithm>
#include <iterator>

namespace update {
namespace {

constexpr ResultText kResults[] = {
    {1, "Erase OK", true},
    {2, "Erase Fail", false},
    {3, "Update fw pass", true},
    {4, "Update fw fail", false},
    {5, "Write SPI data OK", true},
    {6, "Write SPI data Fail", false},
    {7, "Write SPI data CMD remainder OK", true},
    {8, "Write SPI data CMD remainder Fail", false},
    {9, "Read SPI data OK", true},
    {10, "Read SPI data Fail", false},
    {11, "Check SPI content OK", true},
    {12, "Check SPI content Fail", false},
    {13, "Read SPI data remainder OK", true},
    {14, "Read SPI data remainder Fail", false},
    {15, "File path error", false},
    {16, "Can't open file", false},
    {17, "Allocate memory Fail", false},
    {18, "Write SPI data remainder OK", true},
    {19, "Write SPI data remainder Fail", false},
    {20, "FW restart Fail.", false},
    {21, "FW restart OK.", true},
    {22, "Write done fail.", false},
    {23, "Load Code into U4 Host file path error.", false},
    {24, "Load Code into U4 Host open file fail.", false},
    {25, "Load Code into U4 Host allocate memory fail.", false},
    {26, "Load Code into U4 Host checksum fail.", false},
    {27, "FW restart cmd fail.", false},
    {28, "FWL start cmd load DT fail.", false},
    {29, "FWL end cmd load DT fail.", false},
    {30, "FWL start cmd load all cpu ram code fail.", false},
    {31, "FWL end cmd load all cpu ram code fail.", false},
    {32, "Load Code into U4 Host pass.", true},
    {33, "Read Host Interface BAR2 fail.", false},
    {34, "Can't find the upstream, please close the tool and try it again.", false},
    {35, "FW reset done", true},
    {36, "The sync bit is not clear", false},
    {38, "The file crc32 check fail", false},
    {39, "Can't wait for ack", false},
    {40, "Can't wait for the signature", false},
};

constexpr ResultText kOutOfDefinitions = {0, "Out of definitions", false};

constexpr bool bCodesAscendUnique() {
    for (size_t i = 1; i < std::size(kResults); ++i) {
        if (kResults[i].nCode <= kResults[i - 1].nCode) return false;
    }
    return true;
}
static_assert(bCodesAscendUnique(), "result codes are listed once each, in order");

}  // namespace

const ResultText& rResultText(int32_t nCode) {
    const auto* found = std::find_if(std::begin(kResults), std::end(kResults),
                                     [nCode](const ResultText& entry) { return entry.nCode == nCode; });
    return found == std::end(kResults) ? kOutOfDefinitions : *found;
}

void vShowResults(const ControllerTable& table, const StatusWriters& writers) {
    for (int slot = 0; slot < kMaxControllers; ++slot) {
        const ControllerRecord& record = table.m_DevInfo[slot];
        if (record.bSelected != 1) {
            writers.plain(slot, "No operations.");
            continue;
        }
        const ResultText& result = rResultText(record.nResult);
        (result.bPass ? writers.pass : writers.fail)(slot, result.pszText);
    }
}

}  // namespace update

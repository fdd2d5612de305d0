// Decoding of the xHCI and DisplayPort status bytes into the port texts.
#include <gtest/gtest.h>

#include <string>

#include "discovery/PortStatus.h"

namespace {

struct XhciCase {
    const char* name;
    BYTE status[8];
    const char* summary1;
    const char* summary2;
};

// The two ports' formats differ in the blank beside the opening parenthesis.
const XhciCase kXhciCases[] = {
    {"connected port 1, link B without data",
     {0x01, 0x07, 0x05, 0xFF, 0x00, 0x04, 0x84, 0x03},
     "Connected.  MAX=SS Gen2x2,( Actual=Leacy SS Gen2x1  )",
     "Connected.  MAX=SS Gen1x1, (Actual=USB3 Tunneling  Leacy High speed)"},
    {"not connected whatever the other bytes hold",
     {0xFF, 0x07, 0x05, 0x84, 0xFF, 0x00, 0xFF, 0xFF},
     "Not Connected. ",
     "Not Connected. "},
    {"codes outside the tables leave empty places",
     {0x00, 0x09, 0x08, 0x7F, 0x02, 0x01, 0x02, 0x06},
     "Connected.  MAX=,( Actual=Leacy  Leacy )",
     "Connected.  MAX=Full speed, (Actual=Leacy Low speed Leacy SS Gen1x2)"},
};

class XhciDecoding : public ::testing::TestWithParam<XhciCase> {};

TEST_P(XhciDecoding, SummaryLinesOfBothPorts) {
    const XhciCase& c = GetParam();
    SCOPED_TRACE(c.name);
    ControllerRecord record;
    vDecodeXhciStatus(c.status, record);
    EXPECT_EQ(std::string(record.xhciPort[0].strSummary), c.summary1);
    EXPECT_EQ(std::string(record.xhciPort[1].strSummary), c.summary2);
}

INSTANTIATE_TEST_SUITE_P(Cases, XhciDecoding, ::testing::ValuesIn(kXhciCases));

TEST(XhciDecodingFields, LinkByteWithBit7IsTunnelledAndHasNoSpeedText) {
    const BYTE status[8] = {0x01, 0x05, 0x84, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
    ControllerRecord record;
    vDecodeXhciStatus(status, record);
    const XhciPortState& port = record.xhciPort[0];
    EXPECT_EQ(port.byConn, 0x01);
    EXPECT_EQ(port.bySpeedMax, 0x05);
    EXPECT_EQ(port.bTunnelA, 1);
    EXPECT_EQ(port.bySpeedA, 0x84);
    EXPECT_EQ(std::string(port.strTunnelA), "USB3 Tunneling");
    EXPECT_EQ(std::string(port.strSpeedA), "");
    EXPECT_EQ(port.bTunnelB, 0xFF);
    EXPECT_EQ(port.bySpeedB, 0xFF);
    EXPECT_EQ(std::string(port.strTunnelB), "");
    EXPECT_EQ(std::string(port.strConn), "Connected. ");
    EXPECT_EQ(std::string(port.strMax), "SS Gen2x1");
    // A disconnected port keeps no maximum but still gets its link texts.
    const XhciPortState& port2 = record.xhciPort[1];
    EXPECT_EQ(std::string(port2.strConn), "Not Connected. ");
    EXPECT_EQ(std::string(port2.strMax), "");
}

TEST(XhciDecodingFields, EveryTextIsRebuiltOnTheNextDecode) {
    ControllerRecord record;
    const BYTE first[8] = {0x01, 0x07, 0x05, 0x84, 0x01, 0x07, 0x05, 0x84};
    vDecodeXhciStatus(first, record);
    const BYTE second[8] = {0xFF, 0x09, 0xFF, 0xFF, 0x01, 0x09, 0x08, 0xFF};
    vDecodeXhciStatus(second, record);
    for (const XhciPortState& port : record.xhciPort) {
        EXPECT_EQ(std::string(port.strMax), "");
        EXPECT_EQ(std::string(port.strSpeedA), "");
        EXPECT_EQ(std::string(port.strTunnelB), "");
        EXPECT_EQ(std::string(port.strSpeedB), "");
    }
    EXPECT_EQ(std::string(record.xhciPort[0].strSummary), "Not Connected. ");
    EXPECT_EQ(std::string(record.xhciPort[0].strTunnelA), "");
    EXPECT_EQ(std::string(record.xhciPort[1].strSummary), "Connected.  MAX=, (Actual=Leacy   )");
}

struct DpCase {
    const char* name;
    BYTE status[8];
    const char* summary1;
    const char* summary2;
};

const DpCase kDpCases[] = {
    {"disconnected ports still show their maximum",
     {0xFF, 0xFF, 0x34, 0xFF, 0xFF, 0xFF, 0x14, 0x54},
     "Not Connected. Max=8.1G, 4 Lane",
     "Not Connected. Max=8.1G, 1 Lane"},
    {"tunnelled, trained, flipped; alternate mode training",
     {0x01, 0x01, 0x24, 0x54, 0x01, 0x00, 0x31, 0x28},
     "Tunneling, MAX=8.1G,2 Lane (Actual=8.1G PASS 1 Lan Flip)",
     "Alt, MAX=1.62G,4 Lane (Actual=Training Fail 2 Lan No Flip)"},
    {"training failed; byte +3 without data",
     {0x00, 0x00, 0x13, 0x07, 0x00, 0x01, 0x22, 0xFF},
     "Alt, MAX=5.4G,1 Lane (Actual=Train Failed PASS  No Flip)",
     "Tunneling, MAX=2.7G,2 Lane (Actual=   )"},
    {"byte +2 of 0xFF and codes outside the tables",
     {0x00, 0x07, 0xFF, 0x06, 0x00, 0xFF, 0x05, 0x35},
     ", MAX=, (Actual= PASS  No Flip)",
     "Not Connected. , MAX=, (Actual= PASS 4 Lan No Flip)"},
};

class DpDecoding : public ::testing::TestWithParam<DpCase> {};

TEST_P(DpDecoding, SummaryLinesOfBothPorts) {
    const DpCase& c = GetParam();
    SCOPED_TRACE(c.name);
    ControllerRecord record;
    vDecodeDpStatus(c.status, record);
    EXPECT_EQ(std::string(record.dpPort[0].strSummary), c.summary1);
    EXPECT_EQ(std::string(record.dpPort[1].strSummary), c.summary2);
}

INSTANTIATE_TEST_SUITE_P(Cases, DpDecoding, ::testing::ValuesIn(kDpCases));

TEST(DpDecodingFields, BytePlus3Of0xFFGivesNoDataInAllFourFields) {
    const BYTE status[8] = {0x01, 0x01, 0x24, 0x54, 0x01, 0x00, 0x34, 0xFF};
    ControllerRecord record;
    vDecodeDpStatus(status, record);
    const DpPortState& port1 = record.dpPort[0];
    EXPECT_EQ(port1.byMaxRate, 4);
    EXPECT_EQ(port1.byMaxLanes, 2);
    EXPECT_EQ(port1.byRate, 4);
    EXPECT_EQ(port1.byTrainFail, 0);
    EXPECT_EQ(port1.byLanes, 1);
    EXPECT_EQ(port1.byFlip, 1);
    const DpPortState& port2 = record.dpPort[1];
    EXPECT_EQ(port2.byRate, 0xFF);
    EXPECT_EQ(port2.byTrainFail, 0xFF);
    EXPECT_EQ(port2.byLanes, 0xFF);
    EXPECT_EQ(port2.byFlip, 0xFF);
    EXPECT_EQ(std::string(port2.strMaxLanes), "4 Lane");
}

TEST(DpDecodingFields, EveryTextIsRebuiltOnTheNextDecode) {
    ControllerRecord record;
    const BYTE first[8] = {0x01, 0x01, 0x24, 0x54, 0x01, 0x01, 0x24, 0x54};
    vDecodeDpStatus(first, record);
    const BYTE second[8] = {0x01, 0x05, 0x00, 0xFF, 0xFF, 0xFF, 0x00, 0xFF};
    vDecodeDpStatus(second, record);
    for (const DpPortState& port : record.dpPort) {
        EXPECT_EQ(std::string(port.strMaxRate), "");
        EXPECT_EQ(std::string(port.strMaxLanes), "");
        EXPECT_EQ(std::string(port.strRate), "");
        EXPECT_EQ(std::string(port.strTrain), "");
        EXPECT_EQ(std::string(port.strLanes), "");
        EXPECT_EQ(std::string(port.strFlip), "");
    }
    EXPECT_EQ(std::string(record.dpPort[0].strMode), "");
    EXPECT_EQ(std::string(record.dpPort[0].strSummary), ", MAX=, (Actual=   )");
    EXPECT_EQ(std::string(record.dpPort[1].strMode), "Not Connected. ");
    EXPECT_EQ(std::string(record.dpPort[1].strSummary), "Not Connected. Max=, ");
}

}  // namespace

/*
 * Turns the eight raw status bytes of a controller's two xHCI or two DisplayPort ports into the
 * record's per-port fields, texts and one-line summary. Each public decoder hands the first four
 * bytes to port 1 and the last four to port 2; the port decoder stores the raw codes, splits
 * packed bits, then looks each code up in a small code table. A code a table does not list gives
 * the empty text, and 0xFF marks a byte with no data. The summaries are what the device table's
 * port columns show.
 */
#include "discovery/PortStatus.h"

#include <span>

namespace {

// One row of a lookup table: a status code and the text shown for it.
struct CodeText {
    BYTE byCode;
    const char* szText;
};

constexpr CodeText kUsbSpeed[] = {
    {1, "Full speed"}, {2, "Low speed"}, {3, "High speed"}, {4, "SS Gen1x1"},
    {5, "SS Gen2x1"},  {6, "SS Gen1x2"}, {7, "SS Gen2x2"},
};
constexpr CodeText kTunnel[] = {{0, "Leacy"}, {1, "USB3 Tunneling"}};
constexpr CodeText kDpMode[] = {{0xFF, "Not Connected. "}, {0, "Alt"}, {1, "Tunneling"}};
constexpr CodeText kDpMaxRate[] = {{1, "1.62G"}, {2, "2.7G"}, {3, "5.4G"}, {4, "8.1G"}};
constexpr CodeText kDpRate[] = {{0, "Training"}, {1, "1.62G"}, {2, "2.7G"}, {3, "5.4G"},
                                {4, "8.1G"},     {7, "Train Failed"}};
constexpr CodeText kDpMaxLanes[] = {{1, "1 Lane"}, {2, "2 Lane"}, {3, "4 Lane"}};
constexpr CodeText kDpLanes[] = {{1, "1 Lan"}, {2, "2 Lan"}, {3, "4 Lan"}};
constexpr CodeText kDpTrain[] = {{0, "PASS"}, {1, "Fail"}};
constexpr CodeText kDpFlip[] = {{0, "No Flip"}, {1, "Flip"}};

constexpr BYTE kNoData = 0xFF;

// A value that the table does not list has the empty text.
const char* szTextOf(std::span<const CodeText> table, BYTE byCode) {
    // Linear search; the first entry with the code wins.
    for (const CodeText& entry : table) {
        if (entry.byCode == byCode) return entry.szText;
    }
    return "";
}

void vDecodeXhciLink(BYTE byLink, BYTE& bTunnel, BYTE& bySpeed) {
    // 0xFF stays "no data"; otherwise the top bit alone decides, so 0x83 gives 1 ("USB3
    // Tunneling") and 0x03 gives 0.
    bTunnel = byLink == kNoData ? kNoData : (byLink >= 0x80 ? 1 : 0);
    // The speed keeps the whole byte, top bit included, and is looked up as it is.
    bySpeed = byLink;
}

// The two ports' summaries differ in the blank beside the opening parenthesis.
using PortBytes = std::span<const BYTE, 4>;

void vDecodeXhciPort(PortBytes b, XhciPortState& port, const char* szOpening) {
    port.byConn = b[0];
    port.bySpeedMax = b[1];
    vDecodeXhciLink(b[2], port.bTunnelA, port.bySpeedA);
    vDecodeXhciLink(b[3], port.bTunnelB, port.bySpeedB);

    const bool bConnected = port.byConn != kNoData;
    port.strConn = bConnected ? "Connected. " : "Not Connected. ";
    // A disconnected port gets no maximum-speed text, whatever byte 1 holds.
    port.strMax = bConnected ? szTextOf(kUsbSpeed, port.bySpeedMax) : "";
    port.strTunnelA = szTextOf(kTunnel, port.bTunnelA);
    port.strSpeedA = szTextOf(kUsbSpeed, port.bySpeedA);
    port.strTunnelB = szTextOf(kTunnel, port.bTunnelB);
    port.strSpeedB = szTextOf(kUsbSpeed, port.bySpeedB);

    // A disconnected port's summary is the bare status, though its other texts were still filled
    // above.
    if (!bConnected) {
        port.strSummary = "Not Connected. ";
        return;
    }
    port.strSummary.Format("%s MAX=%s%sActual=%s %s %s %s)", port.strConn.GetString(), port.strMax.GetString(),
                           szOpening, port.strTunnelA.GetString(), port.strSpeedA.GetString(),
                           port.strTunnelB.GetString(), port.strSpeedB.GetString());
}

void vDecodeDpPort(PortBytes b, DpPortState& port) {
    port.byConn = b[0];
    port.byMode = b[1];
    // Byte 2 packs the maximum rate in its low nibble and the maximum lanes in its high nibble:
    // 0x32 gives "2.7G" and "4 Lane".
    port.byMaxRate = b[2] & 0x0F;
    port.byMaxLanes = b[2] >> 4;
    // 0xFF in byte 3 sets all four live fields to no data, which none of their tables list, so
    // their texts come out empty.
    if (b[3] == kNoData) {
        port.byRate = port.byTrainFail = port.byLanes = port.byFlip = kNoData;
    } else {
        // Bits 0-2 rate, bit 3 training failure, bits 4-5 lanes, bit 6 flip: 0x5A gives rate 2
        // "2.7G", "Fail", lanes 1 "1 Lan" and "Flip".
        port.byRate = b[3] & 0x07;
        port.byTrainFail = (b[3] >> 3) & 0x01;
        port.byLanes = (b[3] >> 4) & 0x03;
        port.byFlip = (b[3] >> 6) & 0x01;
    }

    port.strMode = szTextOf(kDpMode, port.byMode);
    port.strMaxRate = szTextOf(kDpMaxRate, port.byMaxRate);
    port.strMaxLanes = szTextOf(kDpMaxLanes, port.byMaxLanes);
    port.strRate = szTextOf(kDpRate, port.byRate);
    port.strTrain = szTextOf(kDpTrain, port.byTrainFail);
    port.strLanes = szTextOf(kDpLanes, port.byLanes);
    port.strFlip = szTextOf(kDpFlip, port.byFlip);

    // Only byte 0 decides whether the port counts as connected; the mode byte and the live bits do
    // not.
    if (port.byConn == kNoData) {
        // A disconnected port still shows what it could do.
        port.strSummary = "Not Connected. ";
        port.strSummary.AppendFormat("Max=%s, %s", port.strMaxRate.GetString(),
                                     port.strMaxLanes.GetString());
        return;
    }
    port.strSummary.Format("%s, MAX=%s,%s (Actual=%s %s %s %s)", port.strMode.GetString(),
                           port.strMaxRate.GetString(), port.strMaxLanes.GetString(),
                           port.strRate.GetString(), port.strTrain.GetString(),
                           port.strLanes.GetString(), port.strFlip.GetString());
}

}  // namespace

void vDecodeXhciStatus(PortStatusBytes abStatus, ControllerRecord& record) {
    vDecodeXhciPort(abStatus.first<4>(), record.xhciPort[0], ",( ");
    vDecodeXhciPort(abStatus.last<4>(), record.xhciPort[1], ", (");
}

void vDecodeDpStatus(PortStatusBytes abStatus, ControllerRecord& record) {
    vDecodeDpPort(abStatus.first<4>(), record.dpPort[0]);
    vDecodeDpPort(abStatus.last<4>(), record.dpPort[1]);
}

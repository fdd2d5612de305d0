// One host controller found by the scan, the decoded state of its ports, and the table of the
// controllers found, which the dialog owns and the subsystems work on.
#pragma once

#include "afxwin.h"

struct XhciPortState {
    BYTE byConn = 0;
    BYTE bySpeedMax = 0;
    BYTE bTunnelA = 0;
    BYTE bySpeedA = 0;
    BYTE bTunnelB = 0;
    BYTE bySpeedB = 0;
    CString strSummary;
    CString strConn;
    CString strMax;
    CString strTunnelA, strSpeedA;
    CString strTunnelB, strSpeedB;
};

struct DpPortState {
    BYTE byConn = 0;
    BYTE byMode = 0;
    BYTE byMaxRate = 0;
    BYTE byMaxLanes = 0;
    BYTE byRate = 0;
    BYTE byTrainFail = 0;
    BYTE byLanes = 0;
    BYTE byFlip = 0;
    CString strSummary;
    CString strMode, strMaxRate, strMaxLanes, strRate, strTrain, strLanes, strFlip;
};

struct ControllerRecord {
    BYTE byBus = 0;
    BYTE byDev = 0;
    BYTE byFunc = 0;
    BYTE abSpiId[3] = {};
    BYTE bySpiType = 0;
    WORD wSpiSizeKB = 0;
    char szSpiName[14] = {};
    BYTE bSpiKnown = 0;
    BYTE abFwVer[10] = {};
    BYTE abIcmVer[10] = {};
    BYTE abDpVer[10] = {};
    BYTE abSbVer[10] = {};
    BYTE abXhciVer[10] = {};
    BYTE bSelected = 0;
    BYTE bPresent = 0;
    int32_t nResult = 0;
    CString strChipName;
    CString strChipRev;
    XhciPortState xhciPort[2];
    DpPortState dpPort[2];
};

constexpr int kMaxControllers = 4;

// The controllers found: the count and the four slots. A slot is valid while its index is below
// byDevCount and its bPresent is 1. The scan leaves a fifth controller out, so byDevCount never
// exceeds kMaxControllers; nothing after it clamps the count again.
struct ControllerTable {
    BYTE byDevCount = 0;
    ControllerRecord m_DevInfo[kMaxControllers];
};

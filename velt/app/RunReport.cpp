#include "app/RunReport.h"

#include "ui/DevTable.h"
#include "update/Results.h"
#include "update/UpdateRun.h"

namespace {

bool bValidSlot(const ControllerTable& table, int slot) {
    return slot < table.byDevCount && table.m_DevInfo[slot].bPresent == 1;
}

// A controller the update run worked on: found, selected, and given an outcome or left alone
// after a declined downgrade (0).
template <typename Fn>
int nCountUpdated(const RunReport& report, Fn counts) {
    int nCount = 0;
    for (int slot = 0; slot < kMaxControllers; ++slot) {
        const ControllerRecord& record = report.updated.m_DevInfo[slot];
        if (report.bUpdated && bValidSlot(report.updated, slot) && record.bSelected == 1 && counts(record.nResult)) {
            ++nCount;
        }
    }
    return nCount;
}

const ControllerRecord* pRescanned(const RunReport& report, const ControllerRecord& record) {
    for (int slot = 0; slot < kMaxControllers; ++slot) {
        const ControllerRecord& found = report.rescanned.m_DevInfo[slot];
        if (bValidSlot(report.rescanned, slot) && found.byBus == record.byBus && found.byDev == record.byDev &&
            found.byFunc == record.byFunc) {
            return &found;
        }
    }
    return nullptr;
}

CString strOutcome(int32_t nResult) {
    if (nResult == 0) return "not written: the running firmware is newer and the downgrade was declined";
    return update::rResultText(nResult).pszText;
}

}  // namespace

int nWritten(const RunReport& report) {
    return nCountUpdated(report, [](int32_t nResult) { return nResult == update::kUpdatePass; });
}

int nFailed(const RunReport& report) {
    return nCountUpdated(report, [](int32_t nResult) { return nResult != update::kUpdatePass && nResult != 0; });
}

int nExitCode(const RunSwitches& switches, const RunReport& report, int nQuitCode) {
    const bool bFailed = report.bStopped || nFailed(report) > 0 || nQuitCode != 0;
    if (!switches.bSilent) {
        if (nQuitCode != 0) return nQuitCode;
        return bFailed ? exit_code::kFailed : exit_code::kPassed;
    }
    if (report.bAnotherCopy) return exit_code::kAnotherCopy;
    if (bFailed) return exit_code::kFailed;
    if (report.bRestartStarted) return exit_code::kRestartStarted;
    return nWritten(report) > 0 ? exit_code::kRestartNeeded : exit_code::kPassed;
}

std::vector<CString> SummaryLines(const RunReport& report) {
    std::vector<CString> lines;
    if (!report.bUpdated) return lines;
    for (int slot = 0; slot < kMaxControllers; ++slot) {
        const ControllerRecord& record = report.updated.m_DevInfo[slot];
        if (!bValidSlot(report.updated, slot) || record.bSelected != 1) continue;
        const ControllerRecord* pAfter = pRescanned(report, record);
        CString strLine;
        strLine.Format("controller bus %02d dev %02d func %d: chip %s %s, flash %s (%02X %02X %02X), firmware before %s, "
                       "after %s, outcome: %s",
                       record.byBus, record.byDev, record.byFunc, record.strChipName.GetString(),
                       record.strChipRev.GetString(), ui::strSpiNameText(record).GetString(), record.abSpiId[0],
                       record.abSpiId[1], record.abSpiId[2], ui::strVersionText(record.abFwVer).GetString(),
                       pAfter != nullptr ? ui::strVersionText(pAfter->abFwVer).GetString() : "not found again",
                       strOutcome(record.nResult).GetString());
        lines.push_back(strLine);
    }
    return lines;
}

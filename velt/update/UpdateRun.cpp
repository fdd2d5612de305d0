#include "update/UpdateRun.h"

#include <new>

#include "common/ImageLayout.h"
#include "common/SpiPartTable.h"
#include "common/Trace.h"
#include "discovery/DevScan.h"
#include "update/ImageChecks.h"

namespace update {
namespace {

constexpr const char kUpdateRoutine[] = "CveltDlg::vUpdate";

// A file whose size does not fit the 32-bit count is refused rather than cut.
int32_t nReadOpenImage(HANDLE hFile, std::vector<BYTE>& abImage) {
    LARGE_INTEGER size = {};
    if (!GetFileSizeEx(hFile, &size)) return kCannotOpen;
    if (size.QuadPart > 0xFFFFFFFF) return kNoMemory;
    const DWORD dwSize = static_cast<DWORD>(size.QuadPart);
    try {
        abImage.assign(dwSize, 0);
    } catch (const std::bad_alloc&) {
        return kNoMemory;
    }
    DWORD dwRead = 0;
    if (dwSize > 0 && (!ReadFile(hFile, abImage.data(), dwSize, &dwRead, nullptr) || dwRead != dwSize)) {
        return kCannotOpen;
    }
    return 0;
}

// A known part holds no more than its capacity: a larger image would be cut short in the flash and
// leave the controller without firmware. An unknown part's capacity is a guess, so it is written.
bool bFitsFlash(const ControllerRecord& record, DWORD dwSize) {
    constexpr DWORD kBytesPerKB = 1024;
    return record.bSpiKnown != 1 || dwSize <= DWORD{record.wSpiSizeKB} * kBytesPerKB;
}

bool bValidSlot(const ControllerTable& table, int slot) {
    return slot < table.byDevCount && table.m_DevInfo[slot].bPresent == 1;
}

bool bSameLocation(const ControllerRecord& a, const ControllerRecord& b) {
    return a.byBus == b.byBus && a.byDev == b.byDev && a.byFunc == b.byFunc;
}

// The controller of `table` at the place of `record`; null when the table has none there.
const ControllerRecord* pFindController(const ControllerTable& table, const ControllerRecord& record) {
    for (int slot = 0; slot < kMaxControllers; ++slot) {
        if (bValidSlot(table, slot) && bSameLocation(table.m_DevInfo[slot], record)) return &table.m_DevInfo[slot];
    }
    return nullptr;
}

void vAddRow(ControllerTable& rows, const ControllerRecord& record, BYTE bSelected, int32_t nResult) {
    if (rows.byDevCount >= kMaxControllers) return;
    ControllerRecord& row = rows.m_DevInfo[rows.byDevCount++];
    row = record;
    row.bSelected = bSelected;
    row.nResult = nResult;
}

}  // namespace

int32_t nReadImage(const CString& strPath, std::vector<BYTE>& abImage) {
    const winplat::unique_hfile file(CreateFileA(strPath, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                                 OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file) return kCannotOpen;
    return nReadOpenImage(file.get(), abImage);
}

void vUpdate(const CLoadDLL& io, ControllerRecord& record, const CString& strFwPath, flash_writing::Mark& mark,
             const Ask& ask) {
    std::vector<BYTE> abImage;
    const int32_t nRead = nReadImage(strFwPath, abImage);
    if (nRead == kCannotOpen) {
        record.nResult = kCannotOpen;
        vTrace("\r\n%s:%d: vUpdate: Error!! bSts = %d", kUpdateRoutine, __LINE__, kCannotOpen);
        return;
    }
    if (nRead != 0) {
        record.nResult = nRead;
        return;
    }
    // Too short to carry the header fields: refused as damaged before anything is read from it.
    if (abImage.size() < image::kMinHeaderSize) {
        record.nResult = kCrcFail;
        vTrace("\r\n%s:%d: vUpdate: Error!! bSts = %d", kUpdateRoutine, __LINE__, kCrcFail);
        return;
    }
    if (!bImageFitsChip(abImage.data(), record.strChipRev)) {
        ask("FW not match!!", MB_OK);
        record.nResult = kUpdateFail;
        vTrace("\r\n%s:%d: vUpdate: FW not match!! bSts = %d", kUpdateRoutine, __LINE__, kUpdateFail);
        return;
    }
    if (bRunningIsNewer(abImage.data(), record.abFwVer) &&
        ask("FW running version is newer.\n\n continue to update?", MB_YESNO) != IDYES) {
        return;
    }
    const DWORD dwSize = static_cast<DWORD>(abImage.size());
    if (!bCheckCRC32(abImage.data(), dwSize)) {
        record.nResult = kCrcFail;
        vTrace("\r\n%s:%d: vUpdate: Error!! bSts = %d", kUpdateRoutine, __LINE__, kCrcFail);
        return;
    }
    if (!bFitsFlash(record, dwSize)) {
        record.nResult = kUpdateFail;
        vTrace("\r\n%s:%d: vUpdate: Error!! bSts = %d", kUpdateRoutine, __LINE__, kUpdateFail);
        return;
    }
    // Unmarked, a copy started meanwhile could end this one halfway through the write.
    if (!mark.bHold()) {
        record.nResult = kUpdateFail;
        vTrace("\r\n%s:%d: vUpdate: Error!! bSts = %d", kUpdateRoutine, __LINE__, kUpdateFail);
        return;
    }
    const int nWritten =
        io.CallIfBound<&CLoadDLL::fwUpdate>(spi::byEraseOpcode(record.bySpiType), dwSize, abImage.data());
    record.nResult = nWritten == 1 ? kUpdatePass : kUpdateFail;
    vTrace("\r\n%s:%d: vUpdate: fwUpdate return bSts = %d", kUpdateRoutine, __LINE__, record.nResult);
}

int nUpdateSelected(ControllerTable& table, const CLoadDLL& io, const CString& strFwPath,
                    const std::function<void(int slot)>& onWaiting, const Ask& ask) {
    int nPasses = 0;
    flash_writing::Mark mark(kUpdateRoutine, "vUpdate");
    for (int slot = 0; slot < kMaxControllers; ++slot) {
        ControllerRecord& record = table.m_DevInfo[slot];
        if (record.bSelected != 1) continue;
        onWaiting(slot);
        // The library promises no result for a link: the reads and writes after it act on it.
        io.CallIfBound<&CLoadDLL::LinkNrvIODriver>(record.byBus, record.byDev, record.byFunc);
        vUpdate(io, record, strFwPath, mark, ask);
        if (record.nResult == kUpdatePass) ++nPasses;
    }
    return nPasses;
}

bool bSameControllers(const ControllerTable& updated, const ControllerTable& rescanned) {
    if (updated.byDevCount != rescanned.byDevCount) return false;
    for (int slot = 0; slot < kMaxControllers; ++slot) {
        const ControllerRecord& a = updated.m_DevInfo[slot];
        const ControllerRecord& b = rescanned.m_DevInfo[slot];
        if (a.bPresent != b.bPresent || (a.bPresent == 1 && !bSameLocation(a, b))) return false;
    }
    return true;
}

void vKeepOutcomes(const ControllerTable& updated, ControllerTable& rescanned) {
    ControllerTable rows;
    for (int slot = 0; slot < kMaxControllers; ++slot) {
        if (!bValidSlot(updated, slot)) continue;
        const ControllerRecord& before = updated.m_DevInfo[slot];
        const ControllerRecord* pFound = pFindController(rescanned, before);
        vAddRow(rows, pFound != nullptr ? *pFound : before, before.bSelected, before.nResult);
    }
    // One the scan could not read at all (its place misread, say) has nothing to show.
    for (int slot = 0; slot < kMaxControllers; ++slot) {
        const ControllerRecord& found = rescanned.m_DevInfo[slot];
        if (!bValidSlot(rescanned, slot) || pFindController(updated, found) != nullptr) continue;
        if (!discovery::bVersionReadsFailed(found)) vAddRow(rows, found, 0, 0);
    }
    rescanned = rows;
}

void vRunUpdate(ControllerTable& table, const CLoadDLL& io, const CString& strFwPath, const RunScreen& screen) {
    screen.progress(table.byDevCount, kWorkingColor, 0);
    screen.setBusy(1);
    const int nPasses = nUpdateSelected(table, io, strFwPath, screen.waiting, screen.ask);
    screen.progress(table.byDevCount, nPasses >= 1 ? kWorkingColor : kNoPassColor, table.byDevCount);
    screen.showResults();
    screen.setBusy(0);
    const ControllerTable updated = table;
    screen.rescan();
    if (bSameControllers(updated, table)) {
        screen.refreshRows();
    } else {
        // The scan found other controllers than the update worked on, or did not find them all:
        // the rows are laid out again, so that every outcome stands beside its own controller.
        vKeepOutcomes(updated, table);
        screen.showRows();
        screen.showResults();
    }
    if (nPasses >= 1) screen.offerRestart();
}

}  // namespace update

// Writing the firmware image into the selected controllers through the IO binding, one after
// the other, each outcome into its record's nResult; and the whole run around it: the progress
// bar, the results, the rescan with each outcome kept beside its controller, the restart offer.
#pragma once

#include <functional>
#include <vector>

#include "access/LoadDLL.h"
#include "discovery/ControllerRecord.h"
#include "update/FlashWriting.h"

namespace update {

enum ResultCode : int32_t {
    kUpdatePass = 3,
    kUpdateFail = 4,
    kCannotOpen = 16,
    kNoMemory = 17,
    kCrcFail = 38,
};

// Reads the whole image into `abImage`; returns 0, or the result code that refuses it.
int32_t nReadImage(const CString& strPath, std::vector<BYTE>& abImage);
// How the run tells or asks the person something: the text and the buttons (MB_OK, MB_YESNO), as
// a message box takes them; returns the id of the button chosen.
using Ask = std::function<int(const char* text, UINT type)>;

// Checks the image against the controller, asks before a downgrade, and writes it while `mark`
// is held; without it the write is refused.
void vUpdate(const CLoadDLL& io, ControllerRecord& record, const CString& strFwPath, flash_writing::Mark& mark,
             const Ask& ask);
// Links and updates each selected slot, after `onWaiting` for it, holding the flash writing mark
// from the first write to the end; returns the number of passes.
int nUpdateSelected(ControllerTable& table, const CLoadDLL& io, const CString& strFwPath,
                    const std::function<void(int slot)>& onWaiting, const Ask& ask);

// The progress bar while working and after a run with a pass; after a run without one.
inline constexpr COLORREF kWorkingColor = RGB(0, 128, 255);
inline constexpr COLORREF kNoPassColor = RGB(255, 0, 0);

// What the run shows and asks on the dialog; the dialog wires each to its routine.
struct RunScreen {
    std::function<void(int nRange, COLORREF color, int nPos)> progress;
    std::function<void(int busy)> setBusy;  // vSetBusyState
    std::function<void(int slot)> waiting;  // "Waiting" in the slot's status cell
    Ask ask;
    std::function<void()> showResults;   // every slot's result text
    std::function<void()> rescan;        // the controllers scanned and read again
    std::function<void()> refreshRows;   // the rows' texts rewritten, the results left
    std::function<void()> showRows;      // the rows laid out again
    std::function<void()> offerRestart;  // after a run with a pass
};

// The update run over every selected controller of `table`, then the rule after it: the rows
// rewritten from a rescan, each outcome kept beside its own controller when the scan found others,
// and the restart offered after a pass.
void vRunUpdate(ControllerTable& table, const CLoadDLL& io, const CString& strFwPath, const RunScreen& screen);

// Whether the scan after the update found the controllers it worked on, each in its own slot.
bool bSameControllers(const ControllerTable& updated, const ControllerTable& rescanned);
// Lays out the rows after a scan that did not find the same controllers: each controller of
// `updated` with its outcome, in its order, read afresh where the scan found it at its place and
// as read before the update where it did not; then each other controller the scan found and could
// read, with no outcome, while a slot is free. The rows replace `rescanned`.
void vKeepOutcomes(const ControllerTable& updated, ControllerTable& rescanned);

}  // namespace update

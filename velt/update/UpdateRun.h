// Writing the firmware image into the selected controllers through the IO binding, one after
// the other; each outcome goes into its record's nResult.
#pragma once

#include <functional>
#include <vector>

#include "access/LoadDLL.h"
#include "discovery/ControllerRecord.h"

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

// Checks the image against the controller, asks before a downgrade, and writes it.
void vUpdate(const CLoadDLL& io, ControllerRecord& record, const CString& strFwPath, const Ask& ask);
// Links and updates each selected slot, after `onWaiting` for it; returns the number of passes.
int nUpdateSelected(ControllerTable& table, const CLoadDLL& io, const CString& strFwPath,
                    const std::function<void(int slot)>& onWaiting, const Ask& ask);

// Whether the scan after the update found the controllers it worked on, each in its own slot.
bool bSameControllers(const ControllerTable& updated, const ControllerTable& rescanned);
// Lays out the rows after a scan that did not find the same controllers: each controller of
// `updated` with its outcome, in its order, read afresh where the scan found it at its place and
// as read before the update where it did not; then each other controller the scan found and could
// read, with no outcome, while a slot is free. The rows replace `rescanned`.
void vKeepOutcomes(const ControllerTable& updated, ControllerTable& rescanned);

}  // namespace update

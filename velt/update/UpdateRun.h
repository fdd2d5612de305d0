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

// The chip-erase opcode of a flash part's command set.
BYTE byEraseOpcode(BYTE bySpiType);
// Reads the whole image into `abImage`; returns 0, or the result code that refuses it.
int32_t nReadImage(const CString& strPath, std::vector<BYTE>& abImage);
// Checks the image against the controller, asks before a downgrade, and writes it.
void vUpdate(const CLoadDLL& io, ControllerRecord& record, const CString& strFwPath);
// Links and updates each selected slot, after `onWaiting` for it; returns the number of passes.
int nUpdateSelected(ControllerTable& table, const CLoadDLL& io, const CString& strFwPath,
                    const std::function<void(int slot)>& onWaiting);

}  // namespace update

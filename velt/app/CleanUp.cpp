#include "app/CleanUp.h"

#include "app/Payload.h"

void vCleanUp(Utility& utility, CLoadDLL& io, const CString& strWorkDir) {
    if (utility.bDisablePM(1) == 0) {
        AfxMessageBox("ENABLE PowerSaving fail.");
    }
    io.vRelease();
    vDeletePayload(strWorkDir);
}

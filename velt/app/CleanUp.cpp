#include "app/CleanUp.h"

#include "app/Payload.h"

void vCleanUp(Utility& utility, CLoadDLL& io, const CString& strWorkDir) {
    utility.vPutFunctionsBack();
    if (utility.bDisablePM(1) == 0) {
        AfxMessageBox("ENABLE PowerSaving fail.");
    }
    io.vRelease();
    if (utility.Record().bPayloadWritten() && bDeletePayload(strWorkDir)) {
        utility.Record().vPayloadDeleted();
    }
}

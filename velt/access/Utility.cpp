#include "access/Utility.h"

Utility g_Utility;

void Utility::vUndoEarlierRuns() {
    if (!Record().bTakeOverEarlierRuns()) return;
    vPutFunctionsBack();
    bDisablePM(1);
}

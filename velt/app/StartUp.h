// velt's start-up, as the dialog's initialisation runs it: named steps in order over the dialog's
// folders and controls, the IO binding and the device utility. Each step goes on or ends the
// start-up in one of its stops; what a stop shows and puts back is one table, in StartUp.cpp.
#pragma once

#include "access/LoadDLL.h"
#include "access/Utility.h"

class CveltDlg;

enum class StartUpEnd {
    stopped,  // a stop's message was shown; the dialog stays, locked, until it is closed
    listed,   // the chip listing was shown: the dialog ends as OK ends it
    updated,  // the automatic update ran
};

StartUpEnd StartUp(CveltDlg& dlg, CLoadDLL& io, Utility& utility);

// The slot boxes and the device table after a scan.
void vShowDeviceTable(CveltDlg& dlg);

// The automatic run: the dialog becomes a result display of the update of every controller found.
#pragma once

class CveltDlg;

// Reaches the dialog through g_pDlg, and runs vAutoUpdate on it.
void AutoUpdateProc();
void vAutoUpdate(CveltDlg& dlg);

// The automatic run: the dialog becomes a result display of the update of every controller found.
#pragma once

// Reaches the dialog through g_pDlg.
void AutoUpdateProc();

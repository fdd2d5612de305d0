// The work folder under the user's temp folder, where the payload is written.
#pragma once

class CveltDlg;

// Sets the dialog's work folder and WindowsApps folder from the user's temp folder.
void vSetWorkFolders(CveltDlg& dlg);

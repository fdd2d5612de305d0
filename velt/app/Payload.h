// The work folder under the user's temp folder, where the payload is written.
#pragma once

#include "afxwin.h"

// Sets the work folder and the WindowsApps folder from the user's temp folder. When the temp
// folder cannot be had, traces why, leaves both empty and returns false.
bool bSetWorkFolders(CString& strWorkDir, CString& strAppsDir);
// Deletes the payload files from the work folder, ignoring every result; the folder stays.
void vDeletePayload(const CString& strWorkDir);

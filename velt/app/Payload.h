// The work folder under the user's temp folder, and the payload written into it and deleted again.
#pragma once

#include "afxwin.h"

// Sets the work folder and the WindowsApps folder from the user's temp folder. When the temp
// folder cannot be had, traces why, leaves both empty and returns false.
bool bSetWorkFolders(CString& strWorkDir, CString& strAppsDir);
// The IO library, the runtime DLL and the removal script into the work folder, after deleting what
// an earlier run left of them and the runtime DLL in the WindowsApps folder; true when all were
// written.
bool bExtractDllFiles(const CString& strWorkDir, const CString& strAppsDir);
// The driver package, the device console and the firmware image; true when all were written.
bool bExtractDriverFiles(const CString& strWorkDir);
// Deletes the payload files from the work folder, ignoring every result; the folder stays.
void vDeletePayload(const CString& strWorkDir);

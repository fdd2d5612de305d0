// The work folder, a fresh one of velt's own that only administrators can change, and the payload
// written into it, held open until the close paths delete it again.
#pragma once

#include "afxwin.h"

// Makes this run's work folder inside velt's own folder under the system's temp folder (removing
// what earlier runs left there) and sets the WindowsApps folder from the user's temp folder. When
// either cannot be had, traces why, leaves both empty and returns false.
bool bSetWorkFolders(CString& strWorkDir, CString& strAppsDir);
// The IO library, the runtime DLL and the removal script into the work folder, after deleting what
// an earlier run left of them and the runtime DLL in the WindowsApps folder; true when all were
// written.
bool bExtractDllFiles(const CString& strWorkDir, const CString& strAppsDir);
// The driver package, the device console and the firmware image; true when all were written.
bool bExtractDriverFiles(const CString& strWorkDir);
// Releases the payload files and deletes them from the work folder, then the folder and velt's
// own folder when it is empty, ignoring every result. False, with nothing deleted, when the work
// folder is not a folder of its own (or cannot be looked at): a later way out tries again.
bool bDeletePayload(const CString& strWorkDir);

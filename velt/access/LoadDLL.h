// The binding of the maker's IO library: its module and one pointer per entry point.
#pragma once

#include "afxwin.h"

typedef BYTE (*PFN_LoadNrvIODriver)();
typedef BYTE (*PFN_UnloadNrvIODriver)();
typedef int (*PFN_fwUpdate)(BYTE eraseCommand, DWORD imageSize, BYTE* image);
typedef int (*PFN_ReadFwVersion)(BYTE selector, BYTE* buffer15);
typedef int (*PFN_ReadSPIflashID)(BYTE* buffer100);
typedef BYTE (*PFN_ReadBoardVersion)(BYTE* buffer20);
typedef BYTE (*PFN_ReadChipVersion)(BYTE* buffer20);
typedef int (*PFN_FWrestart)();
typedef BYTE (*PFN_ReadxhciStatus)(BYTE* buffer20);
typedef BYTE (*PFN_ReadDPStatus)(BYTE* buffer20);
typedef BYTE (*PFN_StartNrvIODriver)();
typedef BYTE (*PFN_ReadDownStreamPortState)(BYTE* buffer20);
typedef BYTE (*PFN_LinkNrvIODriver)(BYTE bus, BYTE device, BYTE function);

class CLoadDLL {
public:
    virtual ~CLoadDLL();

    // 1 when the library is loaded and every entry point resolved, else 0.
    int nLoadDLL();
    // True when the path exists and may be read and written; tells the user otherwise.
    bool vCheckFilePathExists(const CString& strFilePath);

    bool m_bLoaded = false;
    HMODULE m_hDll = nullptr;
    PFN_LoadNrvIODriver LoadNrvIODriver = nullptr;
    PFN_UnloadNrvIODriver UnloadNrvIODriver = nullptr;
    PFN_fwUpdate fwUpdate = nullptr;
    PFN_ReadFwVersion ReadFwVersion = nullptr;
    PFN_ReadSPIflashID ReadSPIflashID = nullptr;
    PFN_ReadBoardVersion ReadBoardVersion = nullptr;
    PFN_ReadChipVersion ReadChipVersion = nullptr;
    PFN_FWrestart FWrestart = nullptr;
    PFN_ReadxhciStatus ReadxhciStatus = nullptr;
    PFN_ReadDPStatus ReadDPStatus = nullptr;
    PFN_StartNrvIODriver StartNrvIODriver = nullptr;
    PFN_ReadDownStreamPortState ReadDownStreamPortState = nullptr;
    PFN_LinkNrvIODriver LinkNrvIODriver = nullptr;
};

extern CLoadDLL g_LoaDll;

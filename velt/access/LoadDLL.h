// The binding of the maker's IO library: its module and one pointer per entry point. Needs only
// the platform and the trace line; the caller names the folder the library lies in.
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

// Owns the library module: not copyable; a binding that fails frees the library again, and so
// does the end of the binding's life.
class CLoadDLL {
public:
    CLoadDLL() = default;
    CLoadDLL(const CLoadDLL&) = delete;
    CLoadDLL& operator=(const CLoadDLL&) = delete;

    // 1 when the library in `strFolder` (ending in a backslash) is loaded and every entry point
    // resolved, else 0. A library bound before is freed first. The folder is handed in, not read
    // from the dialog, so that the binding knows nothing of the dialog and can be tested alone.
    int nLoadDLL(const CString& strFolder);
    // Returns true when the path exists and may be read and written; tells the user otherwise.
    bool vCheckFilePathExists(const CString& strFilePath);

    // At exit: while the binding holds, unloads the IO driver and frees the library.
    void vRelease();

    // Calls an entry point only while the binding holds; otherwise the call counts as failed and
    // gives the result type's zero.
    template <auto Entry, typename... Args>
    auto CallIfBound(Args... args) const {
        using Result = decltype((this->*Entry)(args...));
        return m_bLoaded ? (this->*Entry)(args...) : Result{};
    }

    // Whether the library's module is held (loaded and not yet freed).
    bool bHoldsModule() const { return static_cast<bool>(m_hDll); }

    bool m_bLoaded = false;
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

private:
    // Frees the library and forgets every entry point.
    void vUnbind();

    winplat::unique_hmodule m_hDll;
};

extern CLoadDLL g_LoaDll;

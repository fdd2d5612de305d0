// The mark that a copy of velt is writing flash: a named mutex, held from the copy's first flash
// write to the end of its last, so that a new copy never ends one that is writing; a new copy
// holds it too while it ends an earlier one, so that this one cannot begin a write meanwhile.
// Windows lets go of it when its holder dies, so a crashed copy holds up no later one.
#pragma once

#include "afxwin.h"

namespace flash_writing {

// In the global namespace, which only administrators and services may create names in; opened
// by SYSTEM and the administrators only, so that no user's process can hold it.
inline constexpr char kMarkName[] = "Global\\velt.flash-writing";
inline constexpr char kMarkSddl[] = "D:P(A;;GA;;;SY)(A;;GA;;;BA)";
// A flash write takes well under a minute; one that holds the mark far longer has hung, or waits
// for its person.
inline constexpr DWORD kWaitLimitMs = 10 * 60 * 1000;

// Held from the first bHold until it goes.
class Mark {
public:
    // The trace lines carry the routine's qualified name and its short name.
    Mark(const char* pszRoutine, const char* pszLabel) : m_pszRoutine(pszRoutine), m_pszLabel(pszLabel) {}
    ~Mark();
    Mark(const Mark&) = delete;
    Mark& operator=(const Mark&) = delete;

    // True while the mark is held: the first call takes it, after another holder has let go (or
    // died). False when it cannot be had; then no one can tell whether a copy writes flash.
    bool bHold();
    // Whether the first bHold found another holder and waited for it.
    bool bWaited() const { return m_bWaited; }

private:
    bool bTake();

    const char* m_pszRoutine;
    const char* m_pszLabel;
    winplat::unique_handle m_hMutex;
    bool m_bTried = false;
    bool m_bHeld = false;
    bool m_bWaited = false;
};

}  // namespace flash_writing

// The mark that a copy of velt is writing flash: a named mutex, held from the copy's first flash
// write to the end of its last, so that a new copy never ends one that is writing. Windows lets go
// of it when its holder dies, so a crashed copy holds up no later one.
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

// Held by the update run, from its first write until it goes.
class Mark {
public:
    Mark() = default;
    ~Mark();
    Mark(const Mark&) = delete;
    Mark& operator=(const Mark&) = delete;

    // True while the mark is held: the first call takes it, after any other holder has let go.
    // False when it cannot be had; then nothing may be written.
    bool bHold();

private:
    winplat::unique_handle m_hMutex;
    bool m_bHeld = false;
    bool m_bTried = false;
};

enum class Writer {
    none,      // no copy held the mark
    finished,  // one held it; it has let go, or died
    unknown,   // it cannot be told: a copy may be writing
};

// For a new copy before it ends an earlier one: waits until no copy writes flash. Its trace lines
// carry `pszRoutine`.
Writer eAwaitWriters(const char* pszRoutine);

}  // namespace flash_writing

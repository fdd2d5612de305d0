// Device-control operations on the machine, as one object: the root hubs' power saving
// (PowerSaving.h) and the controller's functions (PciFunctions.h), over one record of what they
// changed (ChangeRecord.h), so that every way out puts back exactly that, and the next start what
// a run that died left.
#pragma once

#include "access/PciFunctions.h"
#include "access/PowerSaving.h"

class Utility : public PowerSaving, public PciFunctions {
public:
    // Before this run's first change: puts back what earlier runs recorded and did not undo, in
    // the order a way out does (functions, then hubs).
    void vUndoEarlierRuns();

    ChangeRecord& Record() override { return m_record; }

private:
    ChangeRecord m_record;
};

extern Utility g_Utility;

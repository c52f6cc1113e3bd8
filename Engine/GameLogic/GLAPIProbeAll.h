// The generated probe rows of every facade table (see GLAPIProbe.h), for tools that run them
// in a live engine, and the probe run of one table.
#pragma once

#include <cstdint>

#include "Engine/GameLogic/GLAPIProbe.h"

// Every probe row, tables in a fixed order; *count receives the number of rows.
const GLAPIProbeRow* GLAPIAllProbeRows(uint32_t* count);

// One table's probe run: slots filled (entries, stubs, not-initialised on purpose) whose rows,
// where probed, answer `none` for the selectors that name nothing (no handle, handle 0, index
// 0xFFFFFFFF, index = count).
struct GLAPIProbeTableResult {
    uint32_t uiSlots;    // slots of the table
    uint32_t uiPassed;   // filled slots whose probes (if any) pass
    uint32_t uiPending;  // slots still pending
    uint32_t uiFailed;   // probe rows that failed
};
GLAPIProbeTableResult GLAPIProbeTable(const GLAPITableInfo& info);

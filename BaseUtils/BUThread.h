// The engine's thread class: subclasses supply their body in MainThreadEntryFn.
#pragma once

#include "BaseUtils/3ds/BUThreadImp.h"

// Every engine thread is a subclass, created and started in one step with Create(priority,
// wanted stack + GetExtraStackSize(), name); its owner sets the quit request and joins it
// before destroying it.
class BUThread : public BUThreadImp {
public:
    BUThread() = default;
};

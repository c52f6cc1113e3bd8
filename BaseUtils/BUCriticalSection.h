// The engine's recursive critical section: the lock used by every engine subsystem.
#pragma once

#include "BaseUtils/3ds/BUCriticalSectionImp.h"

// Recursive per thread: the same thread may Enter any number of times and must Leave as often.
// Constant-initialised, so static locks work before static constructors run.
class BUCriticalSection : public BUCriticalSectionImp {
public:
    constexpr BUCriticalSection() = default;
};

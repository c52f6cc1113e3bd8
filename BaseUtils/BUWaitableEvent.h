// The engine's waitable event (manual reset).
#pragma once

#include "BaseUtils/3ds/BUWaitableEventImp.h"

class BUWaitableEvent : public BUWaitableEventImp {
public:
    constexpr BUWaitableEvent() = default;
};

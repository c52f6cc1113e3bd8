// The platform part of the engine's waitable event.
#pragma once

#include "Platform/Os/Event.h"

// Manual reset: once signalled it stays so until cleared; starts not signalled.
class BUWaitableEventImp {
public:
    constexpr BUWaitableEventImp() = default;

    // Signals the event, releasing every waiter. Any thread.
    void Signal() { mEvent.Signal(); }
    // Makes the event non-signalled. Any thread.
    void Clear() { mEvent.Clear(); }
    // Waits without limit until the event is signalled. Any thread.
    void Wait() { mEvent.Wait(); }
    // True when signalled now; never waits. Any thread.
    bool TryWait() { return mEvent.TryWait(); }

private:
    platform::Event mEvent;
};

// The platform part of the engine's counting semaphore.
#pragma once

#include "Platform/Os/Semaphore.h"

class BUSemaphoreImp {
public:
    // Starts with `initial` counts and never holds more than `maximum`.
    BUSemaphoreImp(unsigned initial, unsigned maximum) : mSem(int(initial), int(maximum)) {}

    // timeout 0: takes a count if one is there, else returns false at once. Any other
    // timeout: waits without limit for a count and returns true (the value is not used).
    // Any thread.
    bool WaitFor(unsigned timeout) {
        if (timeout == 0) return mSem.TryAcquire();
        mSem.Acquire();
        return true;
    }
    // Gives one count back; false when the count is already at its maximum. Any thread.
    bool Release() { return mSem.Release(); }
    // Current count (a snapshot, for tests and reports).
    int GetCount() const { return mSem.Count(); }

private:
    platform::Semaphore mSem;
};

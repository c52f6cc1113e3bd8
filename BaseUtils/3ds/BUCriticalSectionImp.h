// The platform part of the engine's recursive critical section.
#pragma once

#include "Platform/Os/Mutex.h"

class BUCriticalSectionImp {
public:
    constexpr BUCriticalSectionImp() = default;
    BUCriticalSectionImp(const BUCriticalSectionImp&) = delete;
    BUCriticalSectionImp& operator=(const BUCriticalSectionImp&) = delete;

    // Enters the lock; a thread that already owns it enters again. Any thread.
    void Enter() { mLock.Lock(); }
    // Leaves one level; the lock is free once the owner has left as often as it entered.
    void Leave() { mLock.Unlock(); }

private:
    platform::RecursiveMutex mLock;
};

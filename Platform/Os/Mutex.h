// A recursive lock for the engine's critical sections (the console's recursive critical section).
#pragma once

#include <pthread.h>

namespace platform {

// Recursive mutual exclusion: the owning thread may lock any number of times and must unlock as
// often. Constant-initialised, so a static one is usable before any static constructor runs.
class RecursiveMutex {
public:
    constexpr RecursiveMutex() = default;
    RecursiveMutex(const RecursiveMutex&) = delete;
    RecursiveMutex& operator=(const RecursiveMutex&) = delete;

    // Blocks until the calling thread owns the lock. Any thread.
    void Lock();
    // True when the lock was taken without waiting. Any thread.
    bool TryLock();
    // Releases one level of ownership. Only the owning thread.
    void Unlock();

private:
    pthread_mutex_t mMutex = PTHREAD_RECURSIVE_MUTEX_INITIALIZER_NP;
};

}  // namespace platform

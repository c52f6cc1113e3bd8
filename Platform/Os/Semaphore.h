// A counting semaphore with a maximum count (the console's light semaphore).
#pragma once

#include <pthread.h>

namespace platform {

class Semaphore {
public:
    // The count starts at initial (cut to maximum); maximum is at least 1.
    Semaphore(int initial, int maximum);
    Semaphore(const Semaphore&) = delete;
    Semaphore& operator=(const Semaphore&) = delete;
    ~Semaphore();

    // Takes one count if one is there at once; false otherwise. Any thread.
    bool TryAcquire();
    // Waits without limit until a count is there and takes it. Any thread.
    void Acquire();
    // Gives one count back; false (count unchanged) when the count is already at its maximum.
    // Any thread.
    bool Release();
    // The current count (a snapshot). Any thread.
    int Count() const;

private:
    mutable pthread_mutex_t mMutex = PTHREAD_MUTEX_INITIALIZER;
    pthread_cond_t mCond = PTHREAD_COND_INITIALIZER;
    int miCount;
    int miMax;
};

}  // namespace platform

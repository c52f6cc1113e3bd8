// Locks, semaphores and events on pthreads.
#include "Platform/Os/Event.h"
#include "Platform/Os/Mutex.h"
#include "Platform/Os/Semaphore.h"

namespace platform {

void RecursiveMutex::Lock() { pthread_mutex_lock(&mMutex); }
// Also succeeds when the calling thread already owns the lock; each success needs its own Unlock.
bool RecursiveMutex::TryLock() { return pthread_mutex_trylock(&mMutex) == 0; }
void RecursiveMutex::Unlock() { pthread_mutex_unlock(&mMutex); }

Semaphore::Semaphore(int initial, int maximum) {
    // The maximum is settled first because the count is cut to it: (5, 3) starts at 3, and (-1, 0)
    // gives maximum 1 and count 0.
    miMax = maximum < 1 ? 1 : maximum;
    miCount = initial < 0 ? 0 : (initial > miMax ? miMax : initial);
}

Semaphore::~Semaphore() {
    pthread_cond_destroy(&mCond);
    pthread_mutex_destroy(&mMutex);
}

bool Semaphore::TryAcquire() {
    pthread_mutex_lock(&mMutex);
    bool taken = miCount > 0;
    if (taken) --miCount;
    pthread_mutex_unlock(&mMutex);
    return taken;
}

// The count is tested again after each wake-up, since a wake-up may be spurious or another thread
// may have taken the count first.
void Semaphore::Acquire() {
    pthread_mutex_lock(&mMutex);
    while (miCount <= 0) pthread_cond_wait(&mCond, &mMutex);
    --miCount;
    pthread_mutex_unlock(&mMutex);
}

bool Semaphore::Release() {
    pthread_mutex_lock(&mMutex);
    bool given = miCount < miMax;
    if (given) ++miCount;
    pthread_mutex_unlock(&mMutex);
    // One new count can satisfy only one waiter, so a single wake-up is enough.
    if (given) pthread_cond_signal(&mCond);
    return given;
}

int Semaphore::Count() const {
    pthread_mutex_lock(&mMutex);
    int count = miCount;
    pthread_mutex_unlock(&mMutex);
    return count;
}

void Event::Signal() {
    pthread_mutex_lock(&mMutex);
    mbSignalled = true;
    // The flag stays set, so all waiters can pass, not just one.
    pthread_cond_broadcast(&mCond);
    pthread_mutex_unlock(&mMutex);
}

void Event::Clear() {
    pthread_mutex_lock(&mMutex);
    mbSignalled = false;
    pthread_mutex_unlock(&mMutex);
}

// Leaves the flag set. A waiter that gets the mutex only after a Clear waits again.
void Event::Wait() {
    pthread_mutex_lock(&mMutex);
    while (!mbSignalled) pthread_cond_wait(&mCond, &mMutex);
    pthread_mutex_unlock(&mMutex);
}

bool Event::TryWait() {
    pthread_mutex_lock(&mMutex);
    bool signalled = mbSignalled;
    pthread_mutex_unlock(&mMutex);
    return signalled;
}

}  // namespace platform
